/*
 * Holds the update-signing public key as text and exposes it as a view.
 */
#include "shell/update_signing_key.hpp"

namespace orvane::shell {
namespace {

const char kKeyText[] =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDEzNDIwM0MxQTM0OEIyRDUKUldUVnNraWp3UU5D"
    "RTVKZ3lRczZkSWI4K3crYnZlRGRrRWZGeDMrS2JGODNGSnJsc1pxSi9CQi8K";

}  // namespace

// The size less one leaves out the terminating zero.
const std::string_view kUpdateSigningPublicKey{kKeyText, sizeof kKeyText - 1};

}  // namespace orvane::shell

#pragma once

#include <string_view>

namespace orvane::shell {

// The public half of the project's update-signing key: the standard Base64 of its minisign
// public-key file (the comment line naming the key id, then the key line). Update packages are
// signed with the secret half, which never enters the repository.
inline constexpr std::string_view kUpdateSigningPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDEzNDIwM0MxQTM0OEIyRDUKUldUVnNraWp3UU5D"
    "RTVKZ3lRczZkSWI4K3crYnZlRGRrRWZGeDMrS2JGODNGSnJsc1pxSi9CQi8K";

}  // namespace orvane::shell

/*
 * Checks a file's minisign signature against a public key, where both the key and the signature
 * file arrive as Base64 around minisign's own text. run_sigwarden unwraps each, parses it, hashes
 * the file and compares, and returns at the first failure. The order of the steps decides which
 * error is seen when several things are wrong, and the tests hold it fixed.
 */
#include "sigwarden/sigwarden.hpp"

#include <expected>
#include <string>
#include <string_view>

#include "common/minisign_base64.hpp"
#include "common/minisign_public_key.hpp"
#include "common/minisign_signature.hpp"
#include "common/minisign_text.hpp"
#include "common/minisign_utf8.hpp"
#include "common/minisign_verify.hpp"
#include "sigwarden/file_contents.hpp"
#include "sigwarden/file_digest.hpp"

namespace orvane::sigwarden {
namespace {

namespace minisign = orvane::minisign;

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string described(minisign::Error error) { return std::string(minisign::name(error)); }

// The text that a Base64 string wraps: trimmed, decoded and required to be UTF-8.
std::expected<std::string, std::string> unwrap(std::string_view wrapped) {
  // Trimming reaches only the two ends; white space inside the Base64 is left for the decoder to
  // refuse.
  const auto bytes = minisign::decode_base64(minisign::trim_white_space(wrapped));
  if (!bytes) return std::unexpected(minisign::describe(bytes.error()));
  const auto text = minisign::as_utf8(*bytes);
  if (!text) return std::unexpected(minisign::describe(text.error()));
  // Copied, because the decoded bytes end with this function.
  return std::string(*text);
}

}  // namespace

std::expected<void, std::string> run_sigwarden(std::span<const char* const> args) {
  if (args.empty()) return std::unexpected(quoted("missing public key"));
  if (args.size() < 2) return std::unexpected(quoted("missing file"));
  if (args.size() < 3) return std::unexpected(quoted("missing signature"));
  if (args.size() > 3) return std::unexpected(quoted("too many arguments"));

  const auto key_text = unwrap(args[0]);
  if (!key_text) return std::unexpected(key_text.error());
  // Only finds the line; its content is parsed after the signature file has been read, so an
  // unreadable signature file is reported ahead of a malformed key line.
  const auto key_line = minisign::find_key_line(*key_text);
  if (!key_line) return std::unexpected(quoted("configured updater public key is invalid"));

  // The arguments are key, file, signature file, so index 2 is read before index 1.
  const auto signature_file = load_file(args[2]);
  if (!signature_file) return std::unexpected(signature_file.error());
  const auto signature_file_text = minisign::as_utf8(signature_file->bytes());
  if (!signature_file_text) {
    return std::unexpected(
        std::string("InvalidData { message: \"signature file is not valid UTF-8\" }"));
  }
  const auto signature_text = unwrap(*signature_file_text);
  if (!signature_text) return std::unexpected(signature_text.error());

  const auto key = minisign::parse_public_key(*key_line);
  if (!key) return std::unexpected(described(key.error()));

  // Hashed before the signature text is parsed, so a missing file is reported ahead of a malformed
  // signature.
  const auto digest = digest_file(args[1]);
  if (!digest) return std::unexpected(digest.error());

  const auto signature = minisign::parse_signature(*signature_text);
  if (!signature) return std::unexpected(described(signature.error()));

  if (const auto verified = minisign::verify_digest(*key, *signature, *digest); !verified) {
    return std::unexpected(described(verified.error()));
  }
  return {};
}

}  // namespace orvane::sigwarden

/*
 * Turns the text of a signature file into a Signature: it splits the text into lines, checks the
 * two comment prefixes, decodes both Base64 lines and slices the bytes into fields. It checks form
 * only and verifies nothing cryptographically. The layout checks come before the algorithm check,
 * so a text that fails both gives InvalidEncoding.
 */
#include "common/minisign_signature.hpp"

#include <algorithm>
#include <ranges>

#include "common/minisign_base64.hpp"
#include "common/minisign_text.hpp"

namespace orvane::minisign {
namespace {

constexpr std::string_view kUntrustedCommentPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
// Algorithm in bytes 0..1, key id in 2..9, signature in 10..73.
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;

}  // namespace

std::expected<Signature, Error> parse_signature(std::string_view text) {
  const auto lines = split_lines(text);
  // The count is tested first because the indexing after it needs four lines.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedCommentPrefix) ||
      !lines[2].starts_with(kTrustedCommentPrefix) ||
      !std::ranges::all_of(lines | std::views::drop(4), &std::string_view::empty)) {
    return std::unexpected(Error::InvalidEncoding);
  }
  const auto signature = decode_base64(lines[1]);
  const auto global_signature = decode_base64(lines[3]);
  if (!signature || signature->size() != kSignatureBytes || !global_signature ||
      global_signature->size() != 64) {
    return std::unexpected(Error::InvalidEncoding);
  }

  const std::string_view algorithm(reinterpret_cast<const char*>(signature->data()), 2);
  if (algorithm != "ED" && algorithm != "Ed") return std::unexpected(Error::UnsupportedAlgorithm);

  Signature parsed;
  parsed.prehashed = algorithm == "ED";
  std::ranges::copy(signature->begin() + 2, signature->begin() + 10, parsed.key_id.begin());
  std::ranges::copy(signature->begin() + 10, signature->end(), parsed.signature.begin());
  // Copied into a string, so the result does not depend on `text` staying alive.
  parsed.trusted_comment = lines[2].substr(kTrustedCommentPrefix.size());
  std::ranges::copy(*global_signature, parsed.global_signature.begin());
  return parsed;
}

}  // namespace orvane::minisign

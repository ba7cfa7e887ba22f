#include "common/minisign_public_key.hpp"

#include <algorithm>

#include "common/minisign_base64.hpp"
#include "common/minisign_text.hpp"

namespace orvane::minisign {
namespace {

constexpr std::size_t kKeyBytes = 2 + 8 + 32;

}  // namespace

std::string key_id_hex(const KeyId& id) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string hex;
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    hex += kDigits[*byte >> 4];
    hex += kDigits[*byte & 0x0f];
  }
  return hex;
}

std::optional<std::string_view> find_key_line(std::string_view key_file_text) {
  for (const std::string_view line : split_lines(key_file_text)) {
    if (line.starts_with("RW")) return line;
  }
  return std::nullopt;
}

std::expected<PublicKey, Error> parse_public_key(std::string_view key_line) {
  const auto bytes = decode_base64(key_line);
  if (!bytes || bytes->size() != kKeyBytes) return std::unexpected(Error::InvalidEncoding);
  const std::string_view algorithm(reinterpret_cast<const char*>(bytes->data()), 2);
  if (algorithm != "Ed" && algorithm != "ED") return std::unexpected(Error::UnsupportedAlgorithm);
  PublicKey key;
  std::ranges::copy(bytes->begin() + 2, bytes->begin() + 10, key.key_id.begin());
  std::ranges::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
  return key;
}

}  // namespace orvane::minisign

/*
 * Draws 16 random bytes, overwrites the six fixed bits and writes the result as hyphenated hex.
 */
#include "common/uuid.hpp"

#include <array>

#include "common/os_random.hpp"

namespace orvane::common {

std::string uuid_v4() {
  std::array<std::byte, 16> bytes{};
  fill_os_random(bytes);
  bytes[6] = (bytes[6] & std::byte{0x0f}) | std::byte{0x40};  // version 4
  bytes[8] = (bytes[8] & std::byte{0x3f}) | std::byte{0x80};  // variant 10xx
  constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before these bytes give groups of 8-4-4-4-12 digits; 32 digits and 4 hyphens fill
    // the reserved 36.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    const auto byte = std::to_integer<unsigned>(bytes[i]);
    text += kHex[byte >> 4];
    text += kHex[byte & 0xf];
  }
  return text;
}

}  // namespace orvane::common

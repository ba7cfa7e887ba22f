#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::minisign {

// Why a Base64 text was refused. Offsets count bytes from the start of the text.
struct Base64Error {
  enum class Kind { InvalidByte, InvalidLength, InvalidLastSymbol, InvalidPadding };
  Kind kind;
  std::size_t offset = 0;  // InvalidByte, InvalidLastSymbol: where the offending byte is
  std::uint8_t byte = 0;   // InvalidByte, InvalidLastSymbol: the offending byte
  std::size_t length = 0;  // InvalidLength: the number of symbols before the padding
};

// "InvalidByte(4, 45)", "InvalidLength(5)", "InvalidLastSymbol(2, 82)" or "InvalidPadding".
std::string describe(const Base64Error& error);

// Decodes standard Base64 (alphabet "A-Za-z0-9+/") with canonical "=" padding. Nothing else is
// accepted: no white space or line breaks, no missing or extra padding, and no set bits in the
// unused low bits of the last symbol, so every byte string has exactly one accepted encoding.
std::expected<std::vector<std::uint8_t>, Base64Error> decode_base64(std::string_view text);

}  // namespace orvane::minisign

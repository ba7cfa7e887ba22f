#include "common/minisign_base64.hpp"

#include <array>
#include <string>
#include <utility>

namespace orvane::minisign {
namespace {

constexpr std::uint8_t kNotASymbol = 0xff;

constexpr std::array<std::uint8_t, 256> kSymbolValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotASymbol);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}();

}  // namespace

std::string describe(const Base64Error& error) {
  switch (error.kind) {
    case Base64Error::Kind::InvalidByte:
      return "InvalidByte(" + std::to_string(error.offset) + ", " + std::to_string(error.byte) +
             ")";
    case Base64Error::Kind::InvalidLength:
      return "InvalidLength(" + std::to_string(error.length) + ")";
    case Base64Error::Kind::InvalidLastSymbol:
      return "InvalidLastSymbol(" + std::to_string(error.offset) + ", " +
             std::to_string(error.byte) + ")";
    case Base64Error::Kind::InvalidPadding:
      return "InvalidPadding";
  }
  std::unreachable();
}

std::expected<std::vector<std::uint8_t>, Base64Error> decode_base64(std::string_view text) {
  // Only a run of "=" at the very end is padding; an "=" anywhere before it is a stray byte.
  const std::size_t symbols =
      text.find_last_not_of('=') == std::string_view::npos ? 0 : text.find_last_not_of('=') + 1;
  const std::size_t padding = text.size() - symbols;

  for (std::size_t i = 0; i < symbols; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (kSymbolValues[byte] == kNotASymbol) {
      return std::unexpected(
          Base64Error{.kind = Base64Error::Kind::InvalidByte, .offset = i, .byte = byte});
    }
  }

  // A lone symbol in the last group carries only six bits, not enough for a byte.
  const std::size_t tail = symbols % 4;
  if (tail == 1) {
    return std::unexpected(
        Base64Error{.kind = Base64Error::Kind::InvalidLength, .length = symbols});
  }

  // The last symbol of a short group has low bits that no byte fills; they must be zero, or
  // the same bytes would have several encodings.
  if (tail != 0) {
    const auto last = static_cast<std::uint8_t>(text[symbols - 1]);
    const std::uint8_t unused_bits = tail == 2 ? 0x0f : 0x03;
    if ((kSymbolValues[last] & unused_bits) != 0) {
      return std::unexpected(Base64Error{
          .kind = Base64Error::Kind::InvalidLastSymbol, .offset = symbols - 1, .byte = last});
    }
  }

  if (padding != (4 - tail) % 4) {
    return std::unexpected(Base64Error{.kind = Base64Error::Kind::InvalidPadding});
  }

  std::vector<std::uint8_t> bytes;
  bytes.reserve(symbols / 4 * 3 + 2);
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    accumulator = (accumulator << 6) | kSymbolValues[static_cast<unsigned char>(text[i])];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(accumulator >> bits));
    }
  }
  return bytes;
}

}  // namespace orvane::minisign

#include "common/minisign_utf8.hpp"

namespace orvane::minisign {
namespace {

// Bounds of the second byte of a sequence, which depend on the lead byte so that overlong
// forms, surrogates and code points past U+10FFFF are ill formed; later bytes are 80..BF.
struct Lead {
  std::size_t length;
  std::uint8_t second_min;
  std::uint8_t second_max;
};

constexpr Lead lead_of(std::uint8_t byte) {
  if (byte < 0x80) return {1, 0, 0};
  if (byte >= 0xc2 && byte <= 0xdf) return {2, 0x80, 0xbf};
  if (byte == 0xe0) return {3, 0xa0, 0xbf};
  if (byte == 0xed) return {3, 0x80, 0x9f};
  if (byte >= 0xe1 && byte <= 0xef) return {3, 0x80, 0xbf};
  if (byte == 0xf0) return {4, 0x90, 0xbf};
  if (byte >= 0xf1 && byte <= 0xf3) return {4, 0x80, 0xbf};
  if (byte == 0xf4) return {4, 0x80, 0x8f};
  return {0, 0, 0};
}

}  // namespace

std::string describe(const Utf8Error& error) {
  std::string text = "InvalidUtf8 { bytes: [";
  for (std::size_t i = 0; i < error.bytes.size(); ++i) {
    if (i != 0) text += ", ";
    text += std::to_string(error.bytes[i]);
  }
  text += "], valid_up_to: " + std::to_string(error.valid_up_to) + ", error_len: ";
  text += error.error_len ? "Some(" + std::to_string(*error.error_len) + ")" : "None";
  text += " }";
  return text;
}

std::expected<std::string_view, Utf8Error> as_utf8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Lead lead = lead_of(bytes[i]);
    if (lead.length == 0) {
      return std::unexpected(Utf8Error{{bytes.begin(), bytes.end()}, i, 1});
    }
    // The ill-formed part is the longest beginning of the sequence that was still acceptable.
    for (std::size_t k = 1; k < lead.length; ++k) {
      if (i + k == bytes.size()) {
        return std::unexpected(Utf8Error{{bytes.begin(), bytes.end()}, i, std::nullopt});
      }
      const std::uint8_t min = k == 1 ? lead.second_min : 0x80;
      const std::uint8_t max = k == 1 ? lead.second_max : 0xbf;
      if (bytes[i + k] < min || bytes[i + k] > max) {
        return std::unexpected(Utf8Error{{bytes.begin(), bytes.end()}, i, k});
      }
    }
    i += lead.length;
  }
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace orvane::minisign

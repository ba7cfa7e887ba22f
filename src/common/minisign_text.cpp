#include "common/minisign_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace orvane::minisign {
namespace {

// The code points with the Unicode White_Space property.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000a, 0x000b, 0x000c, 0x000d, 0x0020, 0x0085, 0x00a0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200a, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000};

// The white-space character that `text` begins with, as its length in bytes.
std::optional<std::size_t> white_space_at(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto b0 = static_cast<std::uint8_t>(text[0]);
  const std::size_t length = b0 < 0x80                  ? 1
                             : b0 >= 0xc2 && b0 <= 0xdf ? 2
                             : b0 >= 0xe1 && b0 <= 0xe3 ? 3
                                                        : 0;
  // The white space beyond ASCII lies in U+0085..U+3000: two-byte sequences and three-byte ones
  // led by E1..E3, which cannot be overlong or surrogates once their continuation bytes are.
  if (length == 0 || text.size() < length) return std::nullopt;
  char32_t code_point = length == 1 ? b0 : length == 2 ? (b0 & 0x1f) : (b0 & 0x0f);
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<std::uint8_t>(text[k]);
    if ((b & 0xc0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (b & 0x3f);
  }
  if (std::ranges::find(kWhiteSpace, code_point) == kWhiteSpace.end()) return std::nullopt;
  return length;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (const auto length = white_space_at(text)) {
    text.remove_prefix(*length);
  }
  // A white-space character at the end is one, two or three bytes long.
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
      if (white_space_at(text.substr(text.size() - length)) == length) {
        text.remove_suffix(length);
        trimmed = true;
        break;
      }
    }
  }
  return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

}  // namespace orvane::minisign

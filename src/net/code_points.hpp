#pragma once

#include <string>
#include <string_view>

namespace orvane::net {

// Decodes UTF-8 into code points; each ill-formed subsequence becomes one U+FFFD, as a browser
// does when it turns bytes into a string.
std::u32string utf8_to_code_points(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

std::string code_points_to_utf8(std::u32string_view code_points);

constexpr bool is_ascii_alpha(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
constexpr int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  return static_cast<int>(ascii_lower(c) - 'a') + 10;
}

std::string ascii_lowercase(std::string_view text);

}  // namespace orvane::net

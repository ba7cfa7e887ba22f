#include "net/percent_encoding.hpp"

#include "net/code_points.hpp"

namespace orvane::net {

namespace {

bool in_c0_control_set(char32_t c) { return c < 0x20 || c > 0x7E; }

bool in_fragment_set(char32_t c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}

bool in_query_set(char32_t c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}

bool in_path_set(char32_t c) {
  return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}

bool in_userinfo_set(char32_t c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= '^') || c == '|';
}

bool in_component_set(char32_t c) {
  return in_userinfo_set(c) || (c >= '$' && c <= '&') || c == '+' || c == ',';
}

bool in_form_set(char32_t c) {
  return in_component_set(c) || c == '!' || (c >= '\'' && c <= ')') || c == '~';
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void append_percent_byte(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 0x0F]);
}

}  // namespace

bool in_percent_encode_set(char32_t c, PercentEncodeSet set) {
  switch (set) {
    case PercentEncodeSet::c0_control:
      return in_c0_control_set(c);
    case PercentEncodeSet::fragment:
      return in_fragment_set(c);
    case PercentEncodeSet::query:
      return in_query_set(c);
    case PercentEncodeSet::special_query:
      return in_query_set(c) || c == '\'';
    case PercentEncodeSet::path:
      return in_path_set(c);
    case PercentEncodeSet::userinfo:
      return in_userinfo_set(c);
    case PercentEncodeSet::component:
      return in_component_set(c);
    case PercentEncodeSet::form_urlencoded:
      return in_form_set(c);
  }
  return true;
}

void append_percent_encoded(std::string& out, char32_t c, PercentEncodeSet set) {
  if (!in_percent_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  std::string bytes;
  append_utf8(bytes, c);
  for (const char byte : bytes) append_percent_byte(out, static_cast<unsigned char>(byte));
}

std::string percent_encode(std::string_view utf8, PercentEncodeSet set, bool space_as_plus) {
  std::string out;
  out.reserve(utf8.size());
  for (const char32_t c : utf8_to_code_points(utf8)) {
    if (space_as_plus && c == ' ') {
      out.push_back('+');
    } else {
      append_percent_encoded(out, c, set);
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%' && i + 2 < text.size() &&
        is_ascii_hex_digit(static_cast<unsigned char>(text[i + 1])) &&
        is_ascii_hex_digit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(text[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(text[i + 2]))));
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace orvane::net

/*
 * Converts between UTF-8 and code points and lower-cases ASCII. Decoding checks its input and puts
 * U+FFFD for what is ill-formed, while encoding writes the value it is given without a check.
 */
#include "net/code_points.hpp"

namespace orvane::net {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::u32string utf8_to_code_points(std::string_view text) {
  std::u32string out;
  // An upper bound: every code point pushed uses up at least one byte.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // Bounds of the second byte follow the well-formed table of the Unicode Standard, so
    // overlong forms, surrogates and values past U+10FFFF end the sequence early.
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence; each is replaced
      // alone.
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t next = i + 1;
    bool complete = true;
    for (int k = 1; k < length; ++k, ++next) {
      if (next >= text.size()) {
        complete = false;
        break;
      }
      const auto byte = static_cast<unsigned char>(text[next]);
      const bool in_range = k == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
      if (!in_range) {
        complete = false;
        break;
      }
      // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      value = (value << 6) | (byte & 0x3F);
    }
    out.push_back(complete ? value : kReplacement);
    // The byte that broke a sequence is not consumed: E2 82 41 gives one U+FFFD and then "A". ED
    // A0 80, a surrogate, breaks at A0 and gives three.
    i = next;
  }
  return out;
}

// The leading byte carries the length and the top bits, the others six bits each: U+00E9 becomes
// C3 A9. Surrogates and values past U+10FFFF are for the caller to keep out.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string code_points_to_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t c : code_points) append_utf8(out, c);
  return out;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  // The cast keeps bytes from 0x80 up out of the negative range, and they pass unchanged, so UTF-8
  // text stays intact.
  for (char& c : out) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace orvane::net

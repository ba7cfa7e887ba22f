#include "net/idna_mapping_updates.hpp"

#include <optional>

#include "net/code_points.hpp"

namespace orvane::net {

namespace {

constexpr char32_t kIgnored = 0;

// The updated entry of a code point; kIgnored when it is now dropped; no value when the table of
// ICU's Unicode version still holds.
std::optional<char32_t> updated_mapping(char32_t c) {
  // Georgian capital letters, now mapped to the small letters (Nuskhuri) of U+2D00.
  if ((c >= 0x10A0 && c <= 0x10C5) || c == 0x10C7 || c == 0x10CD) return c + (0x2D00 - 0x10A0);
  // Musical symbol beam and tie format controls.
  if (c >= 0x1D173 && c <= 0x1D17A) return kIgnored;
  switch (c) {
    case 0x04C0:  // CYRILLIC LETTER PALOCHKA
      return 0x04CF;
    case 0x1E9E:  // LATIN CAPITAL LETTER SHARP S: sharp s, no longer "ss"
      return 0x00DF;
    case 0x2132:  // TURNED CAPITAL F
      return 0x214E;
    case 0x2183:  // ROMAN NUMERAL REVERSED ONE HUNDRED
      return 0x2184;
    // Hangul fillers, the Khmer inherent vowels, the Mongolian vowel separator and the
    // deprecated format controls.
    case 0x115F:
    case 0x1160:
    case 0x17B4:
    case 0x17B5:
    case 0x180E:
    case 0x206A:
    case 0x206B:
    case 0x206C:
    case 0x206D:
    case 0x206E:
    case 0x206F:
    case 0x3164:
    case 0xFFA0:
      return kIgnored;
    // CJK compatibility ideographs whose decomposition was corrected after IDNA2003: now mapped
    // to that decomposition.
    case 0x2F868:
      return 0x36FC;
    case 0x2F874:
      return 0x5F53;
    case 0x2F91F:
      return 0x243AB;
    case 0x2F95F:
      return 0x7AEE;
    case 0x2F9BF:
      return 0x45D7;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string apply_idna_mapping_updates(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (const char32_t c : utf8_to_code_points(domain)) {
    const auto updated = updated_mapping(c);
    if (!updated) {
      append_utf8(out, c);
    } else if (*updated != kIgnored) {
      append_utf8(out, *updated);
    }
  }
  return out;
}

}  // namespace orvane::net

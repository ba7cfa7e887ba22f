/*
 * Picks attributes, start tags and element texts out of guide markup by plain searching, without
 * building a tree, and decodes what it finds. The readers work on views into the caller's text and
 * skip what does not match. Element text goes through CDATA unwrapping and up to three rounds of
 * references, attribute values through one round. Surrogates written as references pass through
 * the rounds in three-byte form, with a flag that tells the decoders to join them at the end.
 */
#include "fetch/xmltv_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "net/code_points.hpp"

namespace orvane::fetch {
namespace {

unsigned char byte_at(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

// The length of the white space character that ends at `end` (0 when there is none).
std::size_t space_length_ending_at(std::string_view text, std::size_t end) {
  if (end == 0) return 0;
  if (byte_at(text, end - 1) < 0x80) return is_ascii_space(byte_at(text, end - 1)) ? 1 : 0;
  // U+00A0 is the one two-byte space that space_length_at knows.
  if (end >= 2 && byte_at(text, end - 2) == 0xC2 && byte_at(text, end - 1) == 0xA0) return 2;
  // Must be exactly 3: a shorter space that begins there would end before `end`.
  if (end >= 3 && space_length_at(text, end - 3) == 3) return 3;
  return 0;
}

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";

// Joins the text around and inside the sections: "a<![CDATA[b]]>c" gives "abc". References are
// left for the caller to resolve.
std::string unwrap_cdata(std::string_view text) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = text.find(kCdataOpen, from);
    if (open == std::string_view::npos) break;
    const std::size_t content = open + kCdataOpen.size();
    const std::size_t close = text.find(kCdataClose, content);
    // A section that is never closed stays as written, opening mark included.
    if (close == std::string_view::npos) break;
    out.append(text.substr(from, open - from));
    out.append(text.substr(content, close - content));
    from = close + kCdataClose.size();
  }
  out.append(text.substr(from));
  return out;
}

// Code points are written as UTF-8, except that a reference to a surrogate is written in the same
// three-byte form as the others: two references may make one pair, and only once all are resolved
// is it known which surrogates stand alone (see `join_surrogates`).
void append_code_point(std::string& out, std::uint32_t code_point, bool& surrogates) {
  // The flag is only ever raised, so one variable can serve several passes, and texts without
  // surrogates are spared the joining.
  if (code_point >= 0xD800 && code_point <= 0xDFFF) surrogates = true;
  net::append_utf8(out, code_point);
}

// A high surrogate followed by a low one becomes their character; any other becomes U+FFFD, as
// it does when the page's text is written out as UTF-8.
void join_surrogates(std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto surrogate_at = [&](std::size_t at) -> std::uint32_t {
    // ED followed by A0 or more is a surrogate; ED 80 to ED 9F begin the ordinary characters
    // U+D000 to U+D7FF. The 0 returned otherwise also covers the end of the text.
    if (at + 3 > text.size() || byte_at(text, at) != 0xED || byte_at(text, at + 1) < 0xA0) return 0;
    // ED A0 BD gives 0xD000 | 0x800 | 0x3D = 0xD83D.
    return 0xD000 | ((byte_at(text, at + 1) & 0x3F) << 6) | (byte_at(text, at + 2) & 0x3F);
  };
  bool unused = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::uint32_t high = surrogate_at(at);
    if (high == 0) {
      out += text[at++];
      continue;
    }
    const std::uint32_t low = surrogate_at(at + 3);
    // If no surrogate follows, `low` is 0 and fails the test, so a high half at the end of the
    // text counts as alone.
    if (high < 0xDC00 && low >= 0xDC00) {
      append_code_point(out, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00), unused);
      at += 6;
    } else {
      out += "\xEF\xBF\xBD";
      // Passes over one surrogate only; the next may itself begin a pair.
      at += 3;
    }
  }
  text = std::move(out);
}

int digit_value(char c, int radix) {
  if (radix == 16 ? net::is_ascii_hex_digit(c) : net::is_ascii_digit(c)) return net::hex_value(c);
  return -1;
}

// Replaces each "&#digits;" (decimal) or "&#xdigits;" (hex) by its character; a number past the
// last code point stays as it was written.
std::string resolve_numeric_references(std::string_view text, int radix, bool& surrogates) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find("&#"); at != std::string_view::npos;) {
    std::size_t p = at + 2;
    if (radix == 16) {
      if (p >= text.size() || (text[p] != 'x' && text[p] != 'X')) {
        // Moves the search on but not `from`, so the skipped text is copied along with the next
        // piece.
        at = text.find("&#", at + 1);
        continue;
      }
      ++p;
    }
    const std::size_t digits = p;
    std::uint32_t value = 0;
    for (int digit; p < text.size() && (digit = digit_value(text[p], radix)) >= 0; ++p) {
      // Held at 0x110000, one past the last code point, so that a long run of digits cannot
      // overflow: the largest product, 0x110000 * 16 + 15, still fits in 32 bits. Once there, the
      // value stays there.
      value = std::min<std::uint32_t>(value * radix + digit, 0x110000);
    }
    // At least one digit and the ";" are required, so "&#;" and "&#65 " remain text.
    if (p == digits || p >= text.size() || text[p] != ';') {
      at = text.find("&#", at + 1);
      continue;
    }
    out.append(text.substr(from, at - from));
    if (value <= 0x10FFFF) {
      append_code_point(out, value, surrogates);
    } else {
      out.append(text.substr(at, p + 1 - at));
    }
    from = p + 1;
    at = text.find("&#", from);
  }
  // A handled reference sets `from` to 4 or more ("&#1;" is the shortest), so 0 means that nothing
  // was replaced.
  if (from == 0) return std::string(text);
  out.append(text.substr(from));
  return out;
}

void replace_all(std::string& text, std::string_view written, char character) {
  std::size_t at = text.find(written);
  if (at == std::string::npos) return;
  std::string out;
  std::size_t from = 0;
  while (at != std::string::npos) {
    out.append(text, from, at - from);
    out += character;
    // The search goes on in the old text behind the match, so what is written is not read again in
    // this pass: "&amp;amp;" becomes "&amp;".
    from = at + written.size();
    at = text.find(written, from);
  }
  out.append(text, from);
  text = std::move(out);
}

constexpr std::array<std::pair<std::string_view, char>, 5> kNamedReferences{{
    {"&amp;", '&'},
    {"&lt;", '<'},
    {"&gt;", '>'},
    {"&quot;", '"'},
    {"&apos;", '\''},
}};

// One round: decimal references, then hex ones, then each named one over the result of the one
// before ("&amp;lt;" is "<" after one round). Guides were read so before, and their texts must
// read the same.
std::string resolve_references(std::string_view text, bool& surrogates) {
  std::string next = resolve_numeric_references(text, 10, surrogates);
  // Works on the result of the decimal pass, so "&#38;#x41;" becomes "&#x41;" and then "A" within
  // one round.
  next = resolve_numeric_references(next, 16, surrogates);
  for (const auto& [written, character] : kNamedReferences) replace_all(next, written, character);
  return next;
}

std::size_t closing_tag(std::string_view body, std::size_t from, std::string_view name) {
  for (std::size_t at = body.find("</", from); at != std::string_view::npos;
       at = body.find("</", at + 1)) {
    const std::size_t end = at + 2 + name.size();
    // The ">" must follow the name directly: "</TITLE>" closes "title", "</title >" and
    // "</titles>" do not. The size test comes first to keep the index in range.
    if (end < body.size() && body[end] == '>' && name_at(body, at + 2, name)) return at;
  }
  return std::string_view::npos;
}

}  // namespace

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t space_length_at(std::string_view text, std::size_t at) {
  // Lets callers ask at the end of the text; their skipping loops stop on this 0.
  if (at >= text.size()) return 0;
  const unsigned char c = byte_at(text, at);
  if (c < 0x80) return is_ascii_space(c) ? 1 : 0;
  // A missing byte reads as 0, which no case accepts, so a character cut off by the end is not a
  // space.
  const auto next = [&](std::size_t i) { return at + i < text.size() ? byte_at(text, at + i) : 0; };
  switch (c) {
    case 0xC2:  // U+00A0
      return next(1) == 0xA0 ? 2 : 0;
    case 0xE1:  // U+1680
      return next(1) == 0x9A && next(2) == 0x80 ? 3 : 0;
    case 0xE2:  // U+2000-200A, U+2028, U+2029, U+202F, U+205F
      if (next(1) == 0x80) {
        const unsigned char last = next(2);
        // U+200B (last byte 0x8B) lies just past the first range and is not a space here.
        return (last >= 0x80 && last <= 0x8A) || last == 0xA8 || last == 0xA9 || last == 0xAF ? 3
                                                                                              : 0;
      }
      return next(1) == 0x81 && next(2) == 0x9F ? 3 : 0;
    case 0xE3:  // U+3000
      return next(1) == 0x80 && next(2) == 0x80 ? 3 : 0;
    case 0xEF:  // U+FEFF
      return next(1) == 0xBB && next(2) == 0xBF ? 3 : 0;
    default:
      return 0;
  }
}

bool space_ends_before(std::string_view text, std::size_t at) {
  return space_length_ending_at(text, at) > 0;
}

std::string_view trim_spaces(std::string_view text) {
  std::size_t begin = 0;
  while (const std::size_t space = space_length_at(text, begin)) begin += space;
  std::size_t end = text.size();
  // A text of nothing but spaces has `begin` at its end already, so the loop does not run and the
  // result is empty.
  while (end > begin) {
    const std::size_t space = space_length_ending_at(text, end);
    if (space == 0) break;
    end -= space;
  }
  return text.substr(begin, end - begin);
}

bool name_at(std::string_view text, std::size_t at, std::string_view name) {
  // Also turns away an `at` beyond the end, so callers may pass the position after a "<" that is
  // the last byte.
  if (at + name.size() > text.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Exact for letters: no byte but the two cases of a letter turns into it.
    if ((text[at + i] | 0x20) != name[i]) return false;
  }
  return true;
}

bool is_name_byte(char c) {
  // ":" comes right after "9" in ASCII, so the first range takes in both.
  return (c >= '0' && c <= ':') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '.' || c == '-';
}

std::string decode_xml_text(std::string_view text) {
  // Unwrapped before the rounds, so references inside CDATA are resolved as well.
  std::string decoded = unwrap_cdata(text);
  bool surrogates = false;
  // "&amp;amp;lt;" is "&amp;lt;" after the first round and "<" after the second.
  for (int round = 0; round < 3 && decoded.find('&') != std::string::npos; ++round) {
    std::string next = resolve_references(decoded, surrogates);
    // A lone "&", as in "AT&T", would pass the loop's test every time; no change means that there
    // is nothing left to undo.
    if (next == decoded) break;
    decoded = std::move(next);
  }
  // Waits for the last round, since the halves of a pair may be resolved in different rounds.
  if (surrogates) join_surrogates(decoded);
  return decoded;
}

std::string decode_xml_attribute(std::string_view value) {
  if (value.find('&') == std::string_view::npos) return std::string(value);
  bool surrogates = false;
  std::string decoded = resolve_references(value, surrogates);
  if (surrogates) join_surrogates(decoded);
  return decoded;
}

std::string_view read_xml_attribute(std::string_view attributes, std::string_view name) {
  // The whole text is searched for the double-quoted form first, so id='a' id="b" gives b.
  for (const char quote : {'"', '\''}) {
    for (std::size_t at = attributes.find(name); at != std::string_view::npos;
         at = attributes.find(name, at + 1)) {
      const std::size_t equals = at + name.size();
      // No space is allowed around "=", and the size test keeps both indexes in range.
      if (equals + 1 >= attributes.size() || attributes[equals] != '=' ||
          attributes[equals + 1] != quote) {
        continue;
      }
      // The name must begin the text or follow white space; otherwise "src" would be found inside
      // "data-src".
      if (at != 0 && !space_ends_before(attributes, at)) continue;
      const std::size_t value = equals + 2;
      const std::size_t close = attributes.find(quote, value);
      // No later attribute of that name can be closed either.
      if (close == std::string_view::npos) break;
      return attributes.substr(value, close - value);
    }
  }
  return {};
}

std::optional<std::string> read_xml_element_text(std::string_view body, std::string_view name) {
  for (std::size_t at = body.find('<'); at != std::string_view::npos; at = body.find('<', at + 1)) {
    // This only tests the beginning of the name; the byte after it decides below whether the name
    // ends there.
    if (!name_at(body, at + 1, name)) continue;
    const std::size_t after = at + 1 + name.size();
    std::size_t content;
    if (after < body.size() && body[after] == '>') {
      content = after + 1;
    } else if (space_length_at(body, after) > 0) {
      const std::size_t tag_end = body.find('>', after);
      if (tag_end == std::string_view::npos) return std::nullopt;
      content = tag_end + 1;
    } else {
      // A longer name, such as "titles" when "title" is wanted: the search goes on.
      continue;
    }
    // Without a closing tag after this one there is none after a later one either.
    const std::size_t close = closing_tag(body, content, name);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view text = trim_spaces(body.substr(content, close - content));
    // The first element with a closing tag decides: if it is empty, later ones of the same name
    // are not tried.
    if (text.empty()) return std::nullopt;
    // Trimmed before decoding, so a space written as a reference ("&#32;") survives at the edges.
    return decode_xml_text(text);
  }
  return std::nullopt;
}

std::optional<std::string_view> read_xml_start_tag(std::string_view body, std::string_view name) {
  for (std::size_t at = body.find('<'); at != std::string_view::npos; at = body.find('<', at + 1)) {
    if (!name_at(body, at + 1, name)) continue;
    const std::size_t after = at + 1 + name.size();
    // Looser than read_xml_element_text: any byte that cannot continue the name ends it, so
    // "<icon/>" matches and "<icons>" does not.
    if (after < body.size() && is_name_byte(body[after])) continue;
    const std::size_t tag_end = body.find('>', after);
    if (tag_end == std::string_view::npos) return std::nullopt;
    // No closing tag is needed. The text may begin with a space and end with "/": <icon src="a"/>
    // gives ' src="a"/'.
    return body.substr(after, tag_end - after);
  }
  return std::nullopt;
}

}  // namespace orvane::fetch

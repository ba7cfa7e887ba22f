/*
 * Settles how a guide's bytes are to be read as text. guide_encoding looks for a byte-order mark,
 * then takes one label from the XML declaration and one from the content type, and puts them
 * through encoding_of_label in that order until one is known; with neither, the answer is utf-8.
 * The two label readers judge syntax only and return views into their input, so whether a label
 * means anything is settled by the table alone. The result is one of the lower-case names in the
 * table's second column, and writes_markup_as_ascii compares with those exact names, so the two
 * have to change together.
 */
#include "fetch/guide_encoding.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "fetch/xmltv_text.hpp"
#include "net/code_points.hpp"

namespace orvane::fetch {
namespace {

using Label = std::pair<std::string_view, std::string_view>;

// The labels of the Encoding Standard, which is what the browser's text decoder reads. Those of
// its "replacement" encoding are left out: a decoder refuses them, so they name nothing here.
constexpr auto kLabels = std::to_array<Label>({
    {"unicode-1-1-utf-8", "utf-8"},
    {"unicode11utf8", "utf-8"},
    {"unicode20utf8", "utf-8"},
    {"utf-8", "utf-8"},
    {"utf8", "utf-8"},
    {"x-unicode20utf8", "utf-8"},
    {"866", "ibm866"},
    {"cp866", "ibm866"},
    {"csibm866", "ibm866"},
    {"ibm866", "ibm866"},
    {"csisolatin2", "iso-8859-2"},
    {"iso-8859-2", "iso-8859-2"},
    {"iso-ir-101", "iso-8859-2"},
    {"iso8859-2", "iso-8859-2"},
    {"iso88592", "iso-8859-2"},
    {"iso_8859-2", "iso-8859-2"},
    {"iso_8859-2:1987", "iso-8859-2"},
    {"l2", "iso-8859-2"},
    {"latin2", "iso-8859-2"},
    {"csisolatin3", "iso-8859-3"},
    {"iso-8859-3", "iso-8859-3"},
    {"iso-ir-109", "iso-8859-3"},
    {"iso8859-3", "iso-8859-3"},
    {"iso88593", "iso-8859-3"},
    {"iso_8859-3", "iso-8859-3"},
    {"iso_8859-3:1988", "iso-8859-3"},
    {"l3", "iso-8859-3"},
    {"latin3", "iso-8859-3"},
    {"csisolatin4", "iso-8859-4"},
    {"iso-8859-4", "iso-8859-4"},
    {"iso-ir-110", "iso-8859-4"},
    {"iso8859-4", "iso-8859-4"},
    {"iso88594", "iso-8859-4"},
    {"iso_8859-4", "iso-8859-4"},
    {"iso_8859-4:1988", "iso-8859-4"},
    {"l4", "iso-8859-4"},
    {"latin4", "iso-8859-4"},
    {"csisolatincyrillic", "iso-8859-5"},
    {"cyrillic", "iso-8859-5"},
    {"iso-8859-5", "iso-8859-5"},
    {"iso-ir-144", "iso-8859-5"},
    {"iso8859-5", "iso-8859-5"},
    {"iso88595", "iso-8859-5"},
    {"iso_8859-5", "iso-8859-5"},
    {"iso_8859-5:1988", "iso-8859-5"},
    {"arabic", "iso-8859-6"},
    {"asmo-708", "iso-8859-6"},
    {"csiso88596e", "iso-8859-6"},
    {"csiso88596i", "iso-8859-6"},
    {"csisolatinarabic", "iso-8859-6"},
    {"ecma-114", "iso-8859-6"},
    {"iso-8859-6", "iso-8859-6"},
    {"iso-8859-6-e", "iso-8859-6"},
    {"iso-8859-6-i", "iso-8859-6"},
    {"iso-ir-127", "iso-8859-6"},
    {"iso8859-6", "iso-8859-6"},
    {"iso88596", "iso-8859-6"},
    {"iso_8859-6", "iso-8859-6"},
    {"iso_8859-6:1987", "iso-8859-6"},
    {"csisolatingreek", "iso-8859-7"},
    {"ecma-118", "iso-8859-7"},
    {"elot_928", "iso-8859-7"},
    {"greek", "iso-8859-7"},
    {"greek8", "iso-8859-7"},
    {"iso-8859-7", "iso-8859-7"},
    {"iso-ir-126", "iso-8859-7"},
    {"iso8859-7", "iso-8859-7"},
    {"iso88597", "iso-8859-7"},
    {"iso_8859-7", "iso-8859-7"},
    {"iso_8859-7:1987", "iso-8859-7"},
    {"sun_eu_greek", "iso-8859-7"},
    {"csiso88598e", "iso-8859-8"},
    {"csisolatinhebrew", "iso-8859-8"},
    {"hebrew", "iso-8859-8"},
    {"iso-8859-8", "iso-8859-8"},
    {"iso-8859-8-e", "iso-8859-8"},
    {"iso-ir-138", "iso-8859-8"},
    {"iso8859-8", "iso-8859-8"},
    {"iso88598", "iso-8859-8"},
    {"iso_8859-8", "iso-8859-8"},
    {"iso_8859-8:1988", "iso-8859-8"},
    {"visual", "iso-8859-8"},
    {"csiso88598i", "iso-8859-8-i"},
    {"iso-8859-8-i", "iso-8859-8-i"},
    {"logical", "iso-8859-8-i"},
    {"csisolatin6", "iso-8859-10"},
    {"iso-8859-10", "iso-8859-10"},
    {"iso-ir-157", "iso-8859-10"},
    {"iso8859-10", "iso-8859-10"},
    {"iso885910", "iso-8859-10"},
    {"l6", "iso-8859-10"},
    {"latin6", "iso-8859-10"},
    {"iso-8859-13", "iso-8859-13"},
    {"iso8859-13", "iso-8859-13"},
    {"iso885913", "iso-8859-13"},
    {"iso-8859-14", "iso-8859-14"},
    {"iso8859-14", "iso-8859-14"},
    {"iso885914", "iso-8859-14"},
    {"csisolatin9", "iso-8859-15"},
    {"iso-8859-15", "iso-8859-15"},
    {"iso8859-15", "iso-8859-15"},
    {"iso885915", "iso-8859-15"},
    {"iso_8859-15", "iso-8859-15"},
    {"l9", "iso-8859-15"},
    {"iso-8859-16", "iso-8859-16"},
    {"cskoi8r", "koi8-r"},
    {"koi", "koi8-r"},
    {"koi8", "koi8-r"},
    {"koi8-r", "koi8-r"},
    {"koi8_r", "koi8-r"},
    {"koi8-ru", "koi8-u"},
    {"koi8-u", "koi8-u"},
    {"csmacintosh", "macintosh"},
    {"mac", "macintosh"},
    {"macintosh", "macintosh"},
    {"x-mac-roman", "macintosh"},
    {"dos-874", "windows-874"},
    {"iso-8859-11", "windows-874"},
    {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"},
    {"tis-620", "windows-874"},
    {"windows-874", "windows-874"},
    {"cp1250", "windows-1250"},
    {"windows-1250", "windows-1250"},
    {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"},
    {"windows-1251", "windows-1251"},
    {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", "windows-1252"},
    {"ascii", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"},
    {"csisolatin1", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso-ir-100", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"},
    {"x-cp1252", "windows-1252"},
    {"cp1253", "windows-1253"},
    {"windows-1253", "windows-1253"},
    {"x-cp1253", "windows-1253"},
    {"cp1254", "windows-1254"},
    {"csisolatin5", "windows-1254"},
    {"iso-8859-9", "windows-1254"},
    {"iso-ir-148", "windows-1254"},
    {"iso8859-9", "windows-1254"},
    {"iso88599", "windows-1254"},
    {"iso_8859-9", "windows-1254"},
    {"iso_8859-9:1989", "windows-1254"},
    {"l5", "windows-1254"},
    {"latin5", "windows-1254"},
    {"windows-1254", "windows-1254"},
    {"x-cp1254", "windows-1254"},
    {"cp1255", "windows-1255"},
    {"windows-1255", "windows-1255"},
    {"x-cp1255", "windows-1255"},
    {"cp1256", "windows-1256"},
    {"windows-1256", "windows-1256"},
    {"x-cp1256", "windows-1256"},
    {"cp1257", "windows-1257"},
    {"windows-1257", "windows-1257"},
    {"x-cp1257", "windows-1257"},
    {"cp1258", "windows-1258"},
    {"windows-1258", "windows-1258"},
    {"x-cp1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"chinese", "gbk"},
    {"csgb2312", "gbk"},
    {"csiso58gb231280", "gbk"},
    {"gb2312", "gbk"},
    {"gb_2312", "gbk"},
    {"gb_2312-80", "gbk"},
    {"gbk", "gbk"},
    {"iso-ir-58", "gbk"},
    {"x-gbk", "gbk"},
    {"gb18030", "gb18030"},
    {"big5", "big5"},
    {"big5-hkscs", "big5"},
    {"cn-big5", "big5"},
    {"csbig5", "big5"},
    {"x-x-big5", "big5"},
    {"cseucpkdfmtjapanese", "euc-jp"},
    {"euc-jp", "euc-jp"},
    {"x-euc-jp", "euc-jp"},
    {"csiso2022jp", "iso-2022-jp"},
    {"iso-2022-jp", "iso-2022-jp"},
    {"csshiftjis", "shift_jis"},
    {"ms932", "shift_jis"},
    {"ms_kanji", "shift_jis"},
    {"shift-jis", "shift_jis"},
    {"shift_jis", "shift_jis"},
    {"sjis", "shift_jis"},
    {"windows-31j", "shift_jis"},
    {"x-sjis", "shift_jis"},
    {"cseuckr", "euc-kr"},
    {"csksc56011987", "euc-kr"},
    {"euc-kr", "euc-kr"},
    {"iso-ir-149", "euc-kr"},
    {"korean", "euc-kr"},
    {"ks_c_5601-1987", "euc-kr"},
    {"ks_c_5601-1989", "euc-kr"},
    {"ksc5601", "euc-kr"},
    {"ksc_5601", "euc-kr"},
    {"windows-949", "euc-kr"},
    {"unicodefffe", "utf-16be"},
    {"utf-16be", "utf-16be"},
    {"csunicode", "utf-16le"},
    {"iso-10646-ucs-2", "utf-16le"},
    {"ucs-2", "utf-16le"},
    {"unicode", "utf-16le"},
    {"unicodefeff", "utf-16le"},
    {"utf-16", "utf-16le"},
    {"utf-16le", "utf-16le"},
    {"x-user-defined", "x-user-defined"},
});

// White space of the declaration, read byte by byte as Latin-1 text: the ASCII spaces and
// no-break space.
bool is_prolog_space(char c) { return is_ascii_space(c) || static_cast<unsigned char>(c) == 0xA0; }

// A declared label has to begin with a letter, so "866" is refused in a declaration although the
// table knows it; a charset parameter is not held to this.
bool is_label_start(char c) { return net::is_ascii_alpha(c); }

// ':' follows '9' in ASCII, so the range '0' to ':' takes the digits and the colon in one test.
// The colon is needed for labels such as "iso_8859-1:1987".
bool is_label_byte(char c) {
  return is_label_start(c) || (c >= '0' && c <= ':') || c == '_' || c == '.' || c == '-';
}

// Gives the size of the text when nothing but white space is left, and an `at` already past the
// end unchanged, so callers compare the result with the size before reading a byte.
std::size_t skip_spaces(std::string_view text, std::size_t at) {
  while (at < text.size() && is_prolog_space(text[at])) ++at;
  return at;
}

// The encoding label of an XML declaration at the start of `prolog`.
std::optional<std::string_view> declared_label(std::string_view prolog) {
  std::size_t at = skip_spaces(prolog, 0);
  // The match is case-sensitive, and white space before the declaration has already been passed
  // over.
  if (!prolog.substr(at).starts_with("<?xml")) return std::nullopt;
  at += 5;
  // Without a space after it, "<?xml" is only the beginning of a longer name, as in
  // "<?xml-stylesheet".
  if (at >= prolog.size() || !is_prolog_space(prolog[at])) return std::nullopt;
  // With no '>' in the head, find gives npos, the largest value, and min turns it into the end of
  // the head. An "encoding" after the declaration, such as an attribute of <tv>, lies past this
  // limit and is not considered.
  const std::size_t tag_end = std::min(prolog.find('>', at), prolog.size());
  // npos is never below tag_end, so a failed search ends the loop. A word that turns out not to be
  // the attribute only moves the search on: in version="encoding" encoding="latin1" the first
  // match is followed by a quote instead of '=', and the second gives latin1.
  for (std::size_t name = prolog.find("encoding", at); name < tag_end;
       name = prolog.find("encoding", name + 1)) {
    std::size_t p = skip_spaces(prolog, name + 8);
    if (p >= prolog.size() || prolog[p] != '=') continue;
    p = skip_spaces(prolog, p + 1);
    if (p >= prolog.size() || (prolog[p] != '"' && prolog[p] != '\'')) continue;
    // Steps over the opening quote and marks where the label begins. For encoding = 'Shift_JIS'
    // the label starts at 'S', p stops on the closing quote, and the view is nine characters long.
    const std::size_t label = ++p;
    // An empty value fails here too, since a quote is no letter.
    if (p >= prolog.size() || !is_label_start(prolog[p])) continue;
    while (p < prolog.size() && is_label_byte(prolog[p])) ++p;
    // The label has to run right up to a quote. One cut off by the end of the head, or holding a
    // byte that labels do not use, is passed over instead of being returned in part.
    if (p >= prolog.size() || (prolog[p] != '"' && prolog[p] != '\'')) continue;
    return prolog.substr(label, p - label);
  }
  return std::nullopt;
}

// The charset parameter of a content type ("text/xml; charset=ISO-8859-1").
std::optional<std::string_view> charset_label(std::string_view type) {
  // Each ';' may begin the charset parameter; the media type before the first one is never looked
  // at. For "text/xml;CHARSET=unicode" the ';' is at 8, the name fills 9 to 15, '=' is at 16, and
  // the label runs from 17 to the end.
  for (std::size_t semicolon = type.find(';'); semicolon != std::string_view::npos;
       semicolon = type.find(';', semicolon + 1)) {
    std::size_t p = semicolon + 1;
    while (p < type.size() && is_ascii_space(type[p])) ++p;
    constexpr std::string_view kCharset = "charset";
    // Keeps the comparison below inside the text when fewer than seven characters are left.
    if (p + kCharset.size() > type.size()) continue;
    bool named = true;
    // Setting bit 0x20 turns an ASCII capital into its small letter ('C' 0x43 becomes 'c' 0x63),
    // and for a letter of "charset" no byte but its two cases gives the same result.
    for (std::size_t i = 0; i < kCharset.size(); ++i)
      named = named && (type[p + i] | 0x20) == kCharset[i];
    if (!named) continue;
    p += kCharset.size();
    while (p < type.size() && is_ascii_space(type[p])) ++p;
    // Refuses longer names that only begin with "charset".
    if (p >= type.size() || type[p] != '=') continue;
    ++p;
    while (p < type.size() && is_ascii_space(type[p])) ++p;
    // The opening quote is optional, and the label ends at a quote, a ';' or white space,
    // whichever comes first.
    if (p < type.size() && type[p] == '"') ++p;
    const std::size_t label = p;
    while (p < type.size() && type[p] != '"' && type[p] != ';' && !is_ascii_space(type[p])) ++p;
    // An empty value is no label, so a later charset parameter may still give one.
    if (p > label) return type.substr(label, p - label);
  }
  return std::nullopt;
}

}  // namespace

// Trims and lower-cases the label, then looks through the table from its start. The view returned
// points at the table's own literals, so it stays valid after the label's text is gone.
std::optional<std::string_view> encoding_of_label(std::string_view label) {
  // Narrower than the white space of a declaration: the no-break space is not trimmed here.
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
  };
  while (!label.empty() && is_space(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_space(label.back())) label.remove_suffix(1);
  // The table's labels are written in lower case, so this one conversion makes the match ignore
  // case. A new row with a capital in its label would never match.
  const std::string lower = net::ascii_lowercase(label);
  for (const auto& [known, encoding] : kLabels) {
    if (known == lower) return encoding;
  }
  return std::nullopt;
}

std::string_view guide_encoding(std::string_view head,
                                std::optional<std::string_view> content_type) {
  // A mark overrules any label, and is looked for before the labels are even read.
  if (head.starts_with("\xEF\xBB\xBF")) return "utf-8";
  if (head.starts_with("\xFF\xFE")) return "utf-16le";
  if (head.starts_with("\xFE\xFF")) return "utf-16be";
  // The caller may hand over more than the head, because it gathers whole pieces until it has
  // enough. Cutting here keeps the answer from depending on how large those pieces were.
  const auto declared = declared_label(head.substr(0, kGuideHeadBytes));
  const auto charset = content_type ? charset_label(*content_type) : std::nullopt;
  // The order of this list is the order of precedence.
  for (const auto& label : {declared, charset}) {
    if (!label) continue;
    // A label that is well formed but unknown does not end the search: encoding="no-such-thing"
    // with charset=latin1 gives windows-1252.
    if (const auto encoding = encoding_of_label(*label)) return *encoding;
  }
  return "utf-8";
}

// UTF-16 spends two bytes on an ASCII character, and ISO-2022-JP writes Japanese in bytes below
// 0x80 after an escape sequence, so a '<' byte there need not be a '<'. Any other name counts as
// true, including one the table does not hold.
bool writes_markup_as_ascii(std::string_view encoding) {
  return encoding != "utf-16le" && encoding != "utf-16be" && encoding != "iso-2022-jp";
}

}  // namespace orvane::fetch

#pragma once

// The text functions of the guide reader, over UTF-8. They read guides exactly as the page's own
// reader did, so a guide reads the same wherever it is parsed: white space is what the page's
// text functions take for it (ASCII spaces, no-break and Unicode space separators, line and
// paragraph separators, U+FEFF), names of elements match in any ASCII case, attribute names only
// as written.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::fetch {

// Space, tab, line feed, vertical tab, form feed and carriage return.
bool is_ascii_space(char c);
// The length of the white space character at `at` (0 when there is none).
std::size_t space_length_at(std::string_view text, std::size_t at);
// Whether a white space character ends just before `at`.
bool space_ends_before(std::string_view text, std::size_t at);
std::string_view trim_spaces(std::string_view text);

// Whether `name` (lower case) stands at `at`, in any case.
bool name_at(std::string_view text, std::size_t at, std::string_view name);
// What may continue an element name: ASCII letters, digits, "_", ".", ":" and "-".
bool is_name_byte(char c);

// Element text with CDATA sections unwrapped and references resolved. Guides are often escaped
// more than once by the tools that write them, so up to three levels of escaping are undone.
std::string decode_xml_text(std::string_view text);
// An attribute value as XML means it: its references resolved once ("amp&amp;ch" is "amp&ch").
std::string decode_xml_attribute(std::string_view value);
// The raw value of the attribute named exactly `name` in a start tag's attribute text, double
// quotes before single; empty when there is none.
std::string_view read_xml_attribute(std::string_view attributes, std::string_view name);
// The trimmed, decoded text of the first `name` element (lower case) of `body`; none when there
// is no such element or its text is empty.
std::optional<std::string> read_xml_element_text(std::string_view body, std::string_view name);
// The attribute text of the first `name` start tag (lower case) of `body`.
std::optional<std::string_view> read_xml_start_tag(std::string_view body, std::string_view name);

}  // namespace orvane::fetch

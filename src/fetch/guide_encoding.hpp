#pragma once

#include <optional>
#include <string_view>

namespace orvane::fetch {

// The bytes of a guide read before its encoding is decided: room for any XML declaration.
inline constexpr std::size_t kGuideHeadBytes = 1'024;

// The encoding a label names, as browsers know the labels ("latin1", "iso-8859-1" and "ascii"
// all name windows-1252); none for a label they do not know.
std::optional<std::string_view> encoding_of_label(std::string_view label);

// The encoding of a guide from its first bytes: a byte-order mark, else the XML declaration's
// encoding, else the charset of the answer's content type, else UTF-8. The declaration comes
// before the header because it is written by the program that wrote the bytes.
std::string_view guide_encoding(std::string_view head,
                                std::optional<std::string_view> content_type);

// Whether an encoding writes every ASCII character as its one byte and no other character with
// those bytes, so that markup can be found in the bytes themselves.
bool writes_markup_as_ascii(std::string_view encoding);

}  // namespace orvane::fetch

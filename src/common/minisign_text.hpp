#pragma once

#include <string_view>
#include <vector>

namespace orvane::minisign {

// The text without the Unicode white space at either end. Bytes that are not UTF-8 are never
// taken for white space, so such a text is trimmed only up to them.
std::string_view trim_white_space(std::string_view text);

// The lines of a text: separated by line feeds, a carriage return right before a line feed
// belonging to the separator. A text ending with a line feed has an empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace orvane::minisign

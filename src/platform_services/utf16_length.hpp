#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane::platform_services {

// The number of UTF-16 code units of a UTF-8 text; no value when the text is not valid UTF-8
// (overlong forms, surrogates and code points above U+10FFFF included).
std::optional<std::size_t> utf16_length(std::string_view utf8);

}  // namespace orvane::platform_services

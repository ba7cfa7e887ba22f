#pragma once

#include <string>
#include <string_view>

namespace orvane::common {

// Returns `bytes` as valid UTF-8: every maximal ill-formed subsequence is replaced by U+FFFD, as
// the WHATWG decoder and most platforms do.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace orvane::common

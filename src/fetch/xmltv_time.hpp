#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::fetch {

// An XMLTV time ("20240101120000 +0100", "200006031633", "20010829000500 BST") as seconds since
// 1970 UTC; none when it is not one. Trailing parts may be left out; the zone is an offset or one
// of the names that mean one zone wherever guides are written.
std::optional<std::int64_t> parse_xmltv_time(std::string_view text);

}  // namespace orvane::fetch

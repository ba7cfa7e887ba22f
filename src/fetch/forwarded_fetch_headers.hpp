#pragma once

#include <map>
#include <optional>
#include <string>

namespace orvane::fetch {

using FetchHeaders = std::map<std::string, std::string>;

// The caller's headers that may go with one request: a fixed set of names, the credential ones
// only to the origin first asked for. Names come back in lower case; unfit entries are dropped.
FetchHeaders forwarded_fetch_headers(const std::optional<FetchHeaders>& headers, bool same_origin);

}  // namespace orvane::fetch

#pragma once

#include <string>

namespace orvane::fetch {

// "{code} {standard reason phrase}", e.g. "404 Not Found"; a code without a standard phrase
// reads "{code} <unknown status code>".
std::string status_with_reason(unsigned code);

}  // namespace orvane::fetch

#pragma once

#include <cstdio>
#include <string_view>

namespace orvane::stream_proxy {

// Writes one line of the proxy's log ("[stream-proxy] ..."): the access lines to standard output,
// failures to standard error.
void log_line(std::FILE* stream, std::string_view line);

}  // namespace orvane::stream_proxy

#pragma once

#include <boost/beast/http/fields.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::stream_proxy {

// The incoming range header's first value, when it is plain printable text fit for a log line.
std::optional<std::string> range_for_log(const boost::beast::http::fields& request);

// "[stream-proxy] {method} target={redacted target} range=None|Some(\"...\")". The session id
// stays out: it is the only secret in the loopback proxy URL.
std::string access_line(std::string_view method, std::string_view target_url,
                        const std::optional<std::string>& range);

}  // namespace orvane::stream_proxy

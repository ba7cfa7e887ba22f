#pragma once

#include <boost/beast/http/fields.hpp>
#include <string_view>

namespace orvane::stream_proxy {

// Whether an incoming request header is passed on upstream: the conditional and range headers a
// media element sends to seek and revalidate.
bool is_forwarded_range_header(std::string_view name);

// Copies the upstream headers a media element needs, in a fixed order, then the permissive
// cross-origin headers that let the page read the stream.
void copy_upstream_headers(unsigned status, const boost::beast::http::fields& upstream,
                           boost::beast::http::fields& response);

}  // namespace orvane::stream_proxy

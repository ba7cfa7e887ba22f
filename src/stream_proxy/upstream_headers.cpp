/*
 * Decides which headers cross the proxy in each direction. Requests are filtered by name against a
 * short list, while responses are built from a fixed selection of upstream fields plus two
 * cross-origin headers that do not depend on the upstream.
 */
#include "stream_proxy/upstream_headers.hpp"

#include <array>
#include <boost/beast/core/string.hpp>

namespace orvane::stream_proxy {

namespace http = boost::beast::http;

bool is_forwarded_range_header(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kForwarded = {"range", "if-range",
                                                                 "if-none-match",
                                                                 "if-modified-since"};
  for (std::string_view forwarded : kForwarded) {
    if (boost::beast::iequals(name, forwarded)) return true;
  }
  return false;
}

void copy_upstream_headers(unsigned status, const http::fields& upstream,
                           http::fields& response) {
  // Takes the first field of that name and does nothing when it is absent. insert adds to whatever
  // the response already holds rather than replacing it.
  const auto copy_first = [&](http::field name) {
    if (auto it = upstream.find(name); it != upstream.end()) response.insert(name, it->value());
  };
  copy_first(http::field::content_type);
  copy_first(http::field::content_length);
  // A whole-body answer that also names a range would make the player seek wrongly.
  if (status != 200) copy_first(http::field::content_range);
  // Only the exact value "bytes" is passed on; "none" or anything else is dropped.
  if (auto it = upstream.find(http::field::accept_ranges);
      it != upstream.end() && it->value() == "bytes") {
    response.insert(http::field::accept_ranges, it->value());
  }
  copy_first(http::field::etag);
  copy_first(http::field::last_modified);
  copy_first(http::field::cache_control);
  response.insert(http::field::access_control_allow_origin, "*");
  response.insert("cross-origin-resource-policy", "cross-origin");
}

}  // namespace orvane::stream_proxy

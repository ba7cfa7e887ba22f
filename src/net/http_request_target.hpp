#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace orvane::net {

// What an HTTP/1.1 request line and Host header need of an absolute URL.
struct HttpRequestTarget {
  bool https = false;
  // The URL's host as it serialises (an IPv6 address keeps its brackets).
  std::string host;
  // The host with the port when it is not the scheme's default.
  std::string host_header;
  // Path and query; the fragment never leaves the client.
  std::string target;
};

std::expected<HttpRequestTarget, std::string> http_request_target(std::string_view url);

}  // namespace orvane::net

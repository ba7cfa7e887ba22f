#include "net/http_request_target.hpp"

#include "net/url.hpp"

namespace orvane::net {

std::expected<HttpRequestTarget, std::string> http_request_target(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return std::unexpected("the request URL is invalid");
  if (parsed->scheme != "http" && parsed->scheme != "https") {
    return std::unexpected("the request URL is not http or https");
  }
  HttpRequestTarget target;
  target.https = parsed->scheme == "https";
  target.host = parsed->hostname();
  // The parser drops a port equal to the scheme's default, so host_text names only real ones.
  target.host_header = parsed->host_text();
  target.target = parsed->pathname();
  if (parsed->query) target.target += "?" + *parsed->query;
  return target;
}

}  // namespace orvane::net

#include "fetch/same_origin.hpp"

#include "net/url.hpp"

namespace orvane::fetch {
namespace {

// No value for a scheme without a default port and no port given: two such URLs match.
std::optional<std::uint16_t> effective_port(const net::Url& url) {
  return url.port ? url.port : net::default_port(url.scheme);
}

}  // namespace

bool is_same_origin(std::string_view first, std::string_view second) {
  auto a = net::parse_url(first);
  auto b = net::parse_url(second);
  if (!a || !b) return false;
  return a->scheme == b->scheme && a->host == b->host && effective_port(*a) == effective_port(*b);
}

}  // namespace orvane::fetch

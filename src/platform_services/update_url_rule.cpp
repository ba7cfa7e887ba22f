/*
 * Parses the text first and judges only the parsed URL, so different spellings of one address get
 * the same verdict. Text that does not parse gives one error; a parsed URL that breaks any
 * condition gives the other, without saying which.
 */
#include "platform_services/update_url_rule.hpp"

#include <algorithm>
#include <variant>

namespace orvane::platform_services {
namespace {

constexpr std::string_view kUpdatePathPrefix = "/downloads/orvane/";
constexpr std::size_t kShortestUpdatePath = 18;

bool is_product_host(const net::Url& url) {
  // An IP address is not a net::Domain and is refused. The comparison is exact, so a subdomain or
  // a trailing dot fails too.
  const auto* domain = url.host ? std::get_if<net::Domain>(&*url.host) : nullptr;
  return domain != nullptr && domain->ascii == kProductServerHost;
}

bool is_update_path(const net::Url& url) {
  const auto* segments = url.path_segments();
  if (segments == nullptr || segments->empty()) return false;
  if (std::ranges::find(*segments, "..") != segments->end()) return false;
  // The path name excludes query and fragment, so "a.apk?v=2" still ends with ".apk".
  const std::string path = url.pathname();
  return path.size() >= kShortestUpdatePath && path.starts_with(kUpdatePathPrefix) &&
         path.ends_with(".apk");
}

}  // namespace

std::expected<net::Url, std::string> validate_update_url(std::string_view text) {
  auto url = net::parse_url(text);
  if (!url) return std::unexpected(std::string(kInvalidUpdateUrl));
  // The parser has already dropped a port equal to the default, so 443 written out passes.
  if (url->scheme != "https" || !is_product_host(*url) || url->port.has_value() ||
      url->includes_credentials() || !is_update_path(*url)) {
    return std::unexpected(std::string(kUpdateUrlNotAllowed));
  }
  return std::move(*url);
}

}  // namespace orvane::platform_services

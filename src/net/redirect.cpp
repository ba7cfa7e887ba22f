#include "net/redirect.hpp"

#include "net/url.hpp"

namespace orvane::net {

namespace {

bool is_valid_location_text(std::string_view value) {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

}  // namespace

RedirectResolution resolve_redirect_url(std::string_view base_url,
                                        std::optional<std::string_view> location) {
  if (!location) return std::nullopt;
  if (!is_valid_location_text(*location)) {
    return std::unexpected(std::string("redirect location is invalid"));
  }
  const auto base = parse_url(base_url);
  if (!base) return std::unexpected(std::string("redirect base URL is invalid"));
  const auto next = parse_url(*location, *base);
  if (!next) return std::unexpected(std::string("redirect location is invalid"));
  return next->href();
}

RedirectResolution resolve_redirect_url(std::string_view base_url,
                                        const boost::beast::http::fields& headers) {
  const auto header = headers.find(boost::beast::http::field::location);
  if (header == headers.end()) return resolve_redirect_url(base_url, std::nullopt);
  const auto value = header->value();
  return resolve_redirect_url(base_url, std::string_view(value.data(), value.size()));
}

}  // namespace orvane::net

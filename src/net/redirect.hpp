#pragma once

#include <boost/beast/http/fields.hpp>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::net {

// The next URL of a redirect (absolute, parsed under the URL Standard); no value when the response
// has no Location header; or "redirect location is invalid" / "redirect base URL is invalid".
using RedirectResolution = std::expected<std::optional<std::string>, std::string>;

// Resolves the first Location header of a redirect response against the URL that was requested.
// Only the headers are read; whether the status is a redirect is the caller's decision. The
// answered URL must be checked again before it is requested.
RedirectResolution resolve_redirect_url(std::string_view base_url,
                                        const boost::beast::http::fields& headers);

// The same, given the Location value itself (no value: the header is absent).
RedirectResolution resolve_redirect_url(std::string_view base_url,
                                        std::optional<std::string_view> location);

}  // namespace orvane::net

#pragma once

// Which URLs the Android update download may request: only packages under "/downloads/orvane/"
// on the product's own server over https, for the first URL and for every redirect target.

#include <expected>
#include <string>
#include <string_view>

#include "net/url.hpp"

namespace orvane::platform_services {

// The server that publishes the update manifest and the packages.
inline constexpr std::string_view kProductServerHost = "orvane.tv";

inline constexpr std::string_view kInvalidUpdateUrl = "Invalid update URL";
inline constexpr std::string_view kUpdateUrlNotAllowed = "Update URL is not allowed";

// The parsed URL, or "Invalid update URL" / "Update URL is not allowed".
std::expected<net::Url, std::string> validate_update_url(std::string_view url);

}  // namespace orvane::platform_services

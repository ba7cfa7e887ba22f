#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace orvane::native_live_player {

// A stream address the page may hand to libmpv: an absolute http(s) URL with a host and no
// credentials. "Live URL is invalid" / "Live URL is not allowed".
std::expected<void, std::string> validate_live_url(std::string_view text);

}  // namespace orvane::native_live_player

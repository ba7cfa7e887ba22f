#pragma once

#include <string_view>

namespace orvane::fetch {

// Same scheme, host and effective port; a text that is not a URL is no one's origin.
bool is_same_origin(std::string_view first, std::string_view second);

}  // namespace orvane::fetch

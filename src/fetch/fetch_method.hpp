#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::fetch {

enum class FetchMethod { kGet, kHead, kPost };

// The method in any letter case (default GET); GET and HEAD may not carry a body.
std::expected<FetchMethod, std::string> parse_fetch_method(std::optional<std::string_view> method,
                                                           bool has_body);

}  // namespace orvane::fetch

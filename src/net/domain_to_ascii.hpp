#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::net {

// The URL Standard's domain to ASCII (not strict): UTS #46 processing through ICU, then the
// Standard's own checks. Empty on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain_utf8);

bool is_forbidden_host_code_point(char32_t c);
bool is_forbidden_domain_code_point(char32_t c);

}  // namespace orvane::net

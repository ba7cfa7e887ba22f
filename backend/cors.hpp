#pragma once

#include <string>
#include <vector>

#include "http_types.hpp"

namespace orvane::backend {

enum class OriginCheck { kNone, kAllowed, kRefused };

// Requests without an Origin header come from programs, not pages, and pass. A page of any other
// origin is refused, preflight included.
OriginCheck check_origin(const Request& request, const std::vector<std::string>& allowed);

// Adds the answer headers that let an allowed page read the response.
void add_cors_headers(const Request& request, Response& response);

// The answer to a preflight request of an allowed page.
Response preflight_response(const Request& request);

}  // namespace orvane::backend

/*
 * Sorts requests by their Origin header and writes the headers that let a browser page read the
 * answer.
 */
#include "cors.hpp"

#include <algorithm>

namespace orvane::backend {

OriginCheck check_origin(const Request& request, const std::vector<std::string>& allowed) {
  auto origin = request[http::field::origin];
  if (origin.empty()) return OriginCheck::kNone;
  bool found = std::any_of(allowed.begin(), allowed.end(),
                           [&](const std::string& a) { return a == origin; });
  return found ? OriginCheck::kAllowed : OriginCheck::kRefused;
}

// Echoes the origin unchecked, so call check_origin first. Vary keeps caches from serving one
// origin's answer to another; set replaces an earlier Vary.
void add_cors_headers(const Request& request, Response& response) {
  response.set(http::field::access_control_allow_origin, request[http::field::origin]);
  response.set(http::field::vary, "Origin");
}

Response preflight_response(const Request& request) {
  Response res{http::status::no_content, request.version()};
  add_cors_headers(request, res);
  res.set(http::field::access_control_allow_methods, "GET, POST, PATCH, DELETE, OPTIONS");
  res.set(http::field::access_control_allow_headers,
          "Authorization, Content-Type, Accept-Language");
  res.set(http::field::access_control_max_age, "600");
  res.keep_alive(request.keep_alive());
  res.prepare_payload();
  return res;
}

}  // namespace orvane::backend

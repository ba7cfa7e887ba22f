/*
 * Turns an optional method name into a `FetchMethod`, judging the name before the body, so PUT
 * with a body gets the method error.
 */
#include "fetch/fetch_method.hpp"

namespace orvane::fetch {

std::expected<FetchMethod, std::string> parse_fetch_method(std::optional<std::string_view> method,
                                                           bool has_body) {
  std::string upper(method.value_or("GET"));
  for (char& c : upper) {
    // Only ASCII letters are raised, whatever the locale; spaces stay, so " GET" is refused.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  FetchMethod parsed;
  if (upper == "GET") {
    parsed = FetchMethod::kGet;
  } else if (upper == "HEAD") {
    parsed = FetchMethod::kHead;
  } else if (upper == "POST") {
    parsed = FetchMethod::kPost;
  } else {
    return std::unexpected("fetch_url method must be GET, HEAD, or POST");
  }
  if (has_body && parsed != FetchMethod::kPost) {
    return std::unexpected("fetch_url body is not allowed for GET or HEAD");
  }
  return parsed;
}

}  // namespace orvane::fetch

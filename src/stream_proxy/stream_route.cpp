/*
 * Splits a request target into the id and filename of a stream path, working on views and copying
 * only the final result. "/stream/7/a.ts?x=1" gives id "7" and filename "a.ts".
 */
#include "stream_proxy/stream_route.hpp"

namespace orvane::stream_proxy {

std::optional<StreamRoute> match_stream_route(std::string_view target) {
  constexpr std::string_view kPrefix = "/stream/";
  std::string_view path = target.substr(0, target.find('?'));
  if (!path.starts_with(kPrefix)) return std::nullopt;
  path.remove_prefix(kPrefix.size());
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view id = path.substr(0, slash);
  const std::string_view filename = path.substr(slash + 1);
  // Both parts must be non-empty and the filename must be the last segment, so "/stream/7/" and
  // "/stream/7/a/b" do not match.
  if (id.empty() || filename.empty() || filename.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  return StreamRoute{std::string(id), std::string(filename)};
}

}  // namespace orvane::stream_proxy

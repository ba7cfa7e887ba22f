#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::stream_proxy {

struct StreamRoute {
  std::string id;
  std::string filename;
};

// The path parameters of "/stream/:id/:filename" in a request target (its query ignored); none
// for any other path.
std::optional<StreamRoute> match_stream_route(std::string_view target);

}  // namespace orvane::stream_proxy

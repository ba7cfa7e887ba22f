#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backend.hpp"
#include "http_types.hpp"

namespace orvane::backend {

// Path segments matched by ":name" in a route's pattern, in order.
using PathParams = std::vector<std::string>;
using Handler =
    std::function<boost::asio::awaitable<Response>(Backend&, RequestContext&, const PathParams&)>;

// The route table: method plus a pattern of segments, "/api/collections/:collection/records".
class Router {
 public:
  void add(http::verb method, std::string_view pattern, Handler handler);
  // Answers the handler and fills `params`, or null when no route matches (405 is not worth
  // telling apart here: the client library treats both as failures).
  const Handler* match(http::verb method, std::string_view path, PathParams& params) const;

 private:
  struct Route {
    http::verb method;
    std::vector<std::string> segments;
    Handler handler;
  };
  std::vector<Route> routes_;
};

// Reads the JSON body of a request: no body is an empty object; anything but an object is a 400.
std::expected<nlohmann::json, ApiError> json_body(const RequestContext& ctx);

// Keeps only the top-level keys named in the "fields" query parameter ("*" keeps everything).
void apply_fields(const RequestContext& ctx, nlohmann::json& value);

}  // namespace orvane::backend

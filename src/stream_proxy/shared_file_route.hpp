#pragma once

// The route "/download/{token}/{name}" of the loopback server: a shared file answered from the
// disk with byte ranges (200, 206, 416), as a media element seeking through it expects.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell_base/app.hpp"

namespace orvane::stream_proxy {

struct SharedFileRoute {
  std::string token;
  std::string name;
};

// The path parameters of "/download/:token/:name" (the query ignored); none for any other path.
std::optional<SharedFileRoute> match_shared_file_route(std::string_view target);

// Answers the request, the body read on the blocking pool; whether the connection may serve
// another request.
boost::asio::awaitable<bool> serve_shared_file(
    shell::App& app, boost::beast::tcp_stream& stream,
    const boost::beast::http::request<boost::beast::http::string_body>& request,
    const SharedFileRoute& route);

}  // namespace orvane::stream_proxy

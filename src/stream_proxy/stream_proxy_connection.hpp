#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "shell_base/app.hpp"

namespace orvane::stream_proxy {

// Serves the requests of one client connection (kept alive between requests) until it closes.
boost::asio::awaitable<void> serve_stream_proxy_connection(shell::App& app,
                                                           boost::asio::ip::tcp::socket socket);

}  // namespace orvane::stream_proxy

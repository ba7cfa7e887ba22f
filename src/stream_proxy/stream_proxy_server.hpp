#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <expected>
#include <string>

#include "shell_base/app.hpp"

namespace orvane::stream_proxy {

// A listener on 127.0.0.1 with a port of the system's choice, or "failed to bind stream proxy: {}".
std::expected<boost::asio::ip::tcp::acceptor, std::string> bind_stream_proxy_listener(
    boost::asio::any_io_executor executor);

// "127.0.0.1:{port}", or "failed to read stream proxy addr: {}".
std::expected<std::string, std::string> local_address_text(
    const boost::asio::ip::tcp::acceptor& listener);

// "127.0.0.1:{port}" of the running server, starting it when there is none.
std::expected<std::string, std::string> stream_proxy_address(shell::App& app);

// Serves the stream route on the listener as a detached task of the async run time, for the life
// of the process. Each connection runs on a strand of its own.
void start_stream_proxy_server(shell::App& app, boost::asio::ip::tcp::acceptor listener);

}  // namespace orvane::stream_proxy

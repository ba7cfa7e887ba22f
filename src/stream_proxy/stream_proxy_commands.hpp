#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>

#include "common/json_reader.hpp"
#include "shell_base/app.hpp"

namespace orvane::stream_proxy {

struct PreparedStreamProxy {
  std::string id;
  // "http://{addr}/stream/{id}/{file name}".
  std::string url;
};

void to_json(common::Json& json, const PreparedStreamProxy& prepared);

// Registers a session for the target (checked, private networks allowed, no name looked up) and
// starts the local server on first use.
boost::asio::awaitable<std::expected<PreparedStreamProxy, std::string>> prepare_stream_proxy(
    shell::App& app, std::string url, std::string filename);

// Forgets the session; an unknown id is no error. The server keeps running.
boost::asio::awaitable<std::expected<void, std::string>> release_stream_proxy(shell::App& app,
                                                                             std::string id);

}  // namespace orvane::stream_proxy

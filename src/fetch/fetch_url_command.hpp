#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "fetch/fetch_url.hpp"
#include "shell_base/app.hpp"

namespace orvane::fetch {

// The target check of the shipped program: private networks allowed, the system resolver on
// the blocking pool, the process-wide TLS context. Nothing outside the build can loosen it.
FetchEnvironment program_fetch_environment(shell::AsyncRuntime& runtime);

// The `fetch_url` command.
boost::asio::awaitable<std::expected<std::string, std::string>> fetch_url_command(
    shell::App& app, std::string url, std::optional<FetchHeaders> headers,
    std::optional<std::uint64_t> timeout_ms, std::optional<std::string> method,
    std::optional<std::string> body);

}  // namespace orvane::fetch

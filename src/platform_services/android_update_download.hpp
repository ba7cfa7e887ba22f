#pragma once

// Downloads an Android package of a new version from the product's own server into the cache
// folder, reporting progress with "update:progress", and answers its path once its SHA-256
// matches the expected digest.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/tls_client_context.hpp"
#include "shell_base/app.hpp"

namespace orvane::platform_services {

inline constexpr std::string_view kUpdateProgressEvent = "update:progress";
inline constexpr std::string_view kUpdateFileName = "orvane-update.apk";

// The addresses to connect to for the product server's name and port, or why there are none.
using UpdateHostResolver = std::function<
    boost::asio::awaitable<std::expected<std::vector<boost::asio::ip::tcp::endpoint>, std::string>>(
        const std::string& host, std::uint16_t port)>;

// What the download needs from outside: the shipped program passes the system resolver and the
// process-wide TLS context; tests pass a resolver that points the product's name at their own
// server and a context that trusts their own authority. The URL rule is the same for both.
struct UpdateDownloadEnvironment {
  UpdateHostResolver resolve;
  // No value: the process-wide context.
  net::TlsClientContext tls;
};

UpdateDownloadEnvironment program_update_environment(shell::AsyncRuntime& runtime);

boost::asio::awaitable<std::expected<std::string, std::string>> download_update(
    shell::App& app, std::string url, std::optional<std::string> sha256,
    UpdateDownloadEnvironment environment);

// The `download_android_update` command.
boost::asio::awaitable<std::expected<std::string, std::string>> download_android_update(
    shell::App& app, std::string url, std::optional<std::string> sha256);

}  // namespace orvane::platform_services

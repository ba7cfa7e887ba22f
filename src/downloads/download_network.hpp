#pragma once

// How every request of the downloads reaches the network: each URL, the first and every
// redirect target, passes the target check with private networks refused, and each request goes
// through a client of its own that connects only to the addresses that check answered.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/verb.hpp>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http_client.hpp"
#include "net/target_check.hpp"
#include "shell_base/async_runtime.hpp"

namespace orvane::downloads {

inline constexpr std::string_view kDownloadUserAgent = "Mozilla/5.0 (compatible; Orvane/1.0)";
inline constexpr std::string_view kDownloadUrlNotAllowed = "Download URL is not allowed";
// The first request and eight redirects.
inline constexpr int kRequestsPerChain = 9;
// A server that sends nothing for this long, while connecting or between two pieces of a body,
// has stalled.
inline constexpr std::chrono::seconds kIdleTimeout{60};

// Judges a URL and answers the addresses a request to it may use, or why not.
using DownloadTargetCheck =
    std::function<boost::asio::awaitable<std::expected<net::CheckedTarget, std::string>>(
        const std::string& url)>;

struct DownloadNetwork {
  DownloadTargetCheck check_target;
  // No value: the process-wide context.
  net::TlsClientContext tls;
  std::chrono::milliseconds idle_timeout = kIdleTimeout;
};

// The shipped program's: the real check with private networks refused and the system resolver on
// the blocking pool, the process-wide TLS context. Nothing outside the build can loosen it.
DownloadNetwork program_download_network(shell::AsyncRuntime& runtime);

// The check's own reason is dropped: "Download URL is not allowed".
boost::asio::awaitable<std::expected<void, std::string>> check_download_url(
    std::string url, DownloadNetwork network);

// A client for one request to one checked URL.
class DownloadClient {
 public:
  DownloadClient(net::HttpClient client, net::CheckedTarget target,
                 std::chrono::milliseconds timeout, std::chrono::milliseconds connect_timeout)
      : client_(std::move(client)),
        target_(std::move(target)),
        timeout_(timeout),
        connect_timeout_(connect_timeout) {}

  // The time-out covers connecting, the head and the whole body; connecting alone has the idle
  // time-out. With a range, a Range header of that value goes along, and with a validator an
  // If-Range of it, so that a changed file comes whole instead of continuing the old bytes.
  boost::asio::awaitable<std::expected<net::HttpResponse, net::HttpError>> send(
      boost::beast::http::verb method, std::string url, std::optional<std::string> range,
      std::optional<std::string> if_range = std::nullopt) const;

 private:
  net::HttpClient client_;
  net::CheckedTarget target_;
  std::chrono::milliseconds timeout_;
  std::chrono::milliseconds connect_timeout_;
};

// "Download URL is not allowed" or "Failed to build HTTP client: {}".
boost::asio::awaitable<std::expected<DownloadClient, std::string>> build_download_client(
    std::string url, std::chrono::milliseconds timeout, DownloadNetwork network);

// The next URL of a redirect, checked like the first: the redirect resolver's texts, "redirect
// location is missing" or "Download URL is not allowed".
boost::asio::awaitable<std::expected<std::string, std::string>> redirect_location(
    boost::beast::http::fields headers, std::string current_url, DownloadNetwork network);

}  // namespace orvane::downloads

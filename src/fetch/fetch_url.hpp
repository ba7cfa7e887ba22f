#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "fetch/forwarded_fetch_headers.hpp"
#include "net/http_client.hpp"
#include "net/target_check.hpp"
#include "net/tls_client_context.hpp"

namespace orvane::fetch {

inline constexpr std::uint64_t kFetchBodyLimit = 104'857'600;
inline constexpr std::uint64_t kDefaultFetchTimeoutMs = 30'000;
inline constexpr int kFetchRequestsPerCall = 9;
inline constexpr const char* kFetchUserAgent = "Mozilla/5.0 (compatible; Orvane/1.0)";

struct FetchUrlArgs {
  std::string url;
  std::optional<FetchHeaders> headers;
  std::optional<std::uint64_t> timeout_ms;
  std::optional<std::string> method;
  std::optional<std::string> body;
};

// Judges one hop's URL and answers the addresses the request may go to, or the refusal's text.
using TargetChecker =
    std::function<boost::asio::awaitable<std::expected<net::CheckedTarget, std::string>>(
        const std::string& url)>;

// What a fetch needs from outside. The shipped program passes the real target check with the
// system resolver and the process-wide TLS context; tests pass their own checker and trust.
struct FetchEnvironment {
  TargetChecker check_target;
  // No value: the process-wide context.
  net::TlsClientContext tls;
};

// Sends the request, following up to eight redirects by hand, each hop checked and pinned to the
// addresses of its check, and answers the final 2xx response with its body still to be read. The
// time-out covers each hop's whole exchange, body included.
boost::asio::awaitable<std::expected<net::HttpResponse, std::string>> open_url(
    FetchUrlArgs args, FetchEnvironment env, std::optional<std::uint64_t> body_limit);

// Reads the URL's body as text, following up to eight redirects by hand, each hop checked and
// pinned to the addresses of its check.
boost::asio::awaitable<std::expected<std::string, std::string>> fetch_url(FetchUrlArgs args,
                                                                          FetchEnvironment env);

std::string fetch_body_too_large_error();

}  // namespace orvane::fetch

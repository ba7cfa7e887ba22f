#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/verb.hpp>
#include <optional>
#include <string>

#include "shell_base/app.hpp"
#include "stream_proxy/first_byte_body.hpp"

namespace orvane::stream_proxy {

inline constexpr const char* kUpstreamUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120 Safari/537.36";
// The first request and up to eight redirects.
inline constexpr int kUpstreamRequestsPerRelay = 9;
inline constexpr std::chrono::seconds kUpstreamConnectTimeout{10};

// What the route answers: a status with headers, and for a relayed GET the body to stream.
struct ProxyResponse {
  unsigned status = 0;
  boost::beast::http::fields headers;
  std::optional<FirstByteBody> body;
};

// A refusal: the status alone, no headers, no body. The page sees only the status.
ProxyResponse proxy_error_response(unsigned status);

// The handler of "/stream/:id/:filename": finds the session, follows the target's redirects by
// hand with every hop checked and pinned, and answers the final upstream response's status,
// copied headers and body.
boost::asio::awaitable<ProxyResponse> proxy_stream_request(
    shell::App& app, std::string id, std::string filename, boost::beast::http::verb method,
    const boost::beast::http::fields& request_headers);

}  // namespace orvane::stream_proxy

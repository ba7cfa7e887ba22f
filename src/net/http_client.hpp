#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/verb.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/target_check.hpp"
#include "net/tls_client_context.hpp"

namespace orvane::net {

struct HttpError {
  enum class Kind {
    kRequest,       // the request itself cannot be sent as given
    kTimeout,       // the request's deadline passed
    kTransport,     // connecting, TLS, or the exchange failed
    kBodyTooLarge,  // the body is, or announces to be, above the request's limit
  };
  Kind kind;
  // Never holds the request's URL.
  std::string message;
};

struct HttpRequest {
  boost::beast::http::verb method = boost::beast::http::verb::get;
  // Absolute http or https URL; its host must be the checked target's host.
  std::string url;
  // Sent as given after the client's own Host and User-Agent; a name or value that could break
  // the message framing refuses the request.
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  // Covers connecting, sending, the response head and reading the whole body.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // Bounds connecting and the TLS handshake alone, within the deadline; a stream that may run
  // for hours still should not wait long for a server that never answers the connection.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // Bounds each wait for the server once connected, within the deadline: the request's sending
  // and the response head must come within it, and every piece of the body renews it. A large
  // download keeps going as long as the server keeps sending, and fails soon after it stops.
  std::optional<std::chrono::milliseconds> idle_timeout;
  std::optional<std::uint64_t> body_limit;
};

// The deadline `timeout` from now; a time-out too large for the clock never passes.
std::chrono::steady_clock::time_point deadline_after(std::chrono::milliseconds timeout);
std::chrono::steady_clock::time_point deadline_after_ms(std::uint64_t timeout_ms);

class HttpResponse {
 public:
  struct Connection;

  explicit HttpResponse(std::shared_ptr<Connection> connection);
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  unsigned status() const;
  std::string_view reason() const;
  const boost::beast::http::fields& headers() const;
  std::optional<std::uint64_t> content_length() const;

  // The next piece of the body as it arrives (at most one chunk), or no value at its end. The
  // view is valid until the next call.
  // A HEAD response ends at once.
  boost::asio::awaitable<std::expected<std::optional<std::string_view>, HttpError>> read_some();

  // The same, read into `into` rather than the response's own chunk, so that a reader may hold
  // one piece while the next is read; the view points into `into`.
  boost::asio::awaitable<std::expected<std::optional<std::string_view>, HttpError>> read_into(
      std::span<char> into);

  // Whether splice_some can pass the rest of the body on: a plain connection and a body of
  // known length or one that ends with the connection.
  bool spliceable() const;

  // Moves the next piece of the body into `out` inside the kernel, without copying it through
  // the process, and answers its size, or no value at the end of the body. A piece is written
  // whole before the next is read, so a slow `out` slows the server down. `out` must be served
  // on the same strand as the caller. With `as_chunks` each piece goes out as a chunk of a
  // chunked body, the end of one chunk with the head of the next; what ends the last chunk and
  // the body ("\r\n0\r\n\r\n", or "0\r\n\r\n" when no piece went out) is the caller's.
  boost::asio::awaitable<std::expected<std::optional<std::size_t>, HttpError>> splice_some(
      boost::asio::ip::tcp::socket& out, bool as_chunks = false);

  // Closes the connection, so that a pending or later read_some fails: for a reader whose reason
  // to read has gone (its own client left). May be called from any task.
  void cancel();

  // Reads the rest of the body into one text; it never grows past the request's body limit.
  boost::asio::awaitable<std::expected<std::string, HttpError>> read_all();

 private:
  std::shared_ptr<Connection> connection_;
};

struct HttpClientOptions {
  std::string user_agent;
  // No value: the process-wide context.
  TlsClientContext tls;
};

// HTTP/1.1 over plain TCP or TLS, one connection per request, to the addresses of a checked
// target only: it never looks a name up, follows a redirect or uses a proxy.
class HttpClient {
 public:
  static std::expected<HttpClient, std::string> build(HttpClientOptions options);

  // Connects to the target's addresses in order and answers once the response head is read.
  boost::asio::awaitable<std::expected<HttpResponse, HttpError>> send(const CheckedTarget& target,
                                                                      HttpRequest request) const;

 private:
  explicit HttpClient(HttpClientOptions options) : options_(std::move(options)) {}
  HttpClientOptions options_;
};

}  // namespace orvane::net

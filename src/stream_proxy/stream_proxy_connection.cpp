#include "stream_proxy/stream_proxy_connection.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <string_view>

#include "stream_proxy/proxy_stream_request.hpp"
#include "stream_proxy/shared_file_route.hpp"
#include "stream_proxy/stream_route.hpp"

namespace orvane::stream_proxy {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace asio::experimental::awaitable_operators;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// The route takes no body; a client that sends one anyway gets its answer after it is read.
constexpr std::uint64_t kRequestBodyLimit = 64 * 1024;
constexpr std::size_t kRelayChunkSize = 256 * 1024;

// Shared by the two halves of a relayed body: the sender and the watcher of the client.
struct RelayState {
  bool body_done = false;
  bool body_complete = false;
  bool client_gone = false;
};

template <class Body>
void set_head(http::response<Body>& response, const ProxyResponse& proxied, unsigned version) {
  for (const auto& field : proxied.headers) response.insert(field.name_string(), field.value());
  response.result(proxied.status);
  response.version(version);
}

// A plain upstream's body goes from socket to socket inside the kernel; to a client that is
// sent chunks, each piece as one chunk.
asio::awaitable<void> splice_body(beast::tcp_stream& stream, FirstByteBody& body, RelayState& relay,
                                  bool as_chunks) {
  bool chunk_open = false;
  while (!relay.client_gone) {
    auto moved = co_await body.splice_into(stream.socket(), as_chunks);
    if (!moved) break;
    if (*moved) {
      chunk_open = true;
      continue;
    }
    if (!as_chunks) {
      relay.body_complete = true;
      break;
    }
    const std::string_view end = chunk_open ? "\r\n0\r\n\r\n" : "0\r\n\r\n";
    auto [ec, written] =
        co_await asio::async_write(stream.socket(), asio::buffer(end.data(), end.size()), kTuple);
    relay.body_complete = !ec;
    break;
  }
}

// Reads the next chunk from the upstream while the last one is written to the client: two
// chunks at most are held, so a slow client slows the upstream down instead of filling memory.
asio::awaitable<void> copy_body(beast::tcp_stream& stream, http::response<http::buffer_body>& head,
                                http::response_serializer<http::buffer_body>& serializer,
                                FirstByteBody& body, RelayState& relay) {
  std::array<std::unique_ptr<char[]>, 2> chunks = {std::make_unique<char[]>(kRelayChunkSize),
                                                   std::make_unique<char[]>(kRelayChunkSize)};
  std::size_t reading = 0;
  auto chunk = co_await body.next({chunks[reading].get(), kRelayChunkSize});
  auto& out = head.body();
  while (chunk && !relay.client_gone) {
    if (!*chunk) {
      out.data = nullptr;
      out.size = 0;
      out.more = false;
      auto [ec, written] = co_await http::async_write(stream, serializer, kTuple);
      relay.body_complete = !ec;
      break;
    }
    out.data = const_cast<char*>((*chunk)->data());
    out.size = (*chunk)->size();
    out.more = true;
    reading = 1 - reading;
    auto [ec, written, next] = co_await (http::async_write(stream, serializer, kTuple) &&
                                         body.next({chunks[reading].get(), kRelayChunkSize}));
    if (ec && ec != http::error::need_buffer) break;
    chunk = std::move(next);
  }
}

// Either way, the body ends the watcher of the client.
asio::awaitable<void> send_body(beast::tcp_stream& stream, http::response<http::buffer_body>& head,
                                http::response_serializer<http::buffer_body>& serializer,
                                FirstByteBody& body, RelayState& relay) {
  if (body.spliceable()) {
    co_await splice_body(stream, body, relay, head.chunked());
  } else {
    co_await copy_body(stream, head, serializer, body, relay);
  }
  relay.body_done = true;
  // Ends the watcher's read.
  boost::system::error_code ignored;
  stream.socket().cancel(ignored);
}

// While the body streams, nothing else is read from the client, so a read here learns at once
// when it goes away, even while the upstream is silent; the upstream connection is then dropped
// instead of being held open for a reader that is gone.
asio::awaitable<void> watch_client(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                   FirstByteBody& body, RelayState& relay) {
  // A body that was over before the watch began (one that came whole with its head) has
  // cancelled no read: waiting now would wait for the client, which may wait for the close.
  if (relay.body_done) co_return;
  auto [ec, read] = co_await stream.socket().async_read_some(buffer.prepare(4096), kTuple);
  if (!ec) {
    // The client's next request, sent early: it waits in the buffer for its turn.
    buffer.commit(read);
    co_return;
  }
  if (relay.body_done) co_return;
  relay.client_gone = true;
  body.cancel();
  boost::system::error_code ignored;
  stream.socket().cancel(ignored);
}

asio::awaitable<bool> write_streamed(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                     ProxyResponse& proxied, unsigned version, bool keep_alive) {
  http::response<http::buffer_body> head;
  FirstByteBody& body = *proxied.body;
  set_head(head, proxied, version);
  if (!head.has_content_length()) {
    if (version >= 11) {
      head.chunked(true);
    } else {
      keep_alive = false;
    }
  }
  head.keep_alive(keep_alive);
  head.body().data = nullptr;
  head.body().more = true;
  http::response_serializer<http::buffer_body> serializer(head);
  auto [ec, written] = co_await http::async_write_header(stream, serializer, kTuple);
  if (ec) co_return false;

  RelayState relay;
  co_await (send_body(stream, head, serializer, body, relay) &&
            watch_client(stream, buffer, body, relay));
  co_return relay.body_complete&& keep_alive;
}

asio::awaitable<bool> write_head_only(beast::tcp_stream& stream, ProxyResponse& proxied,
                                      unsigned version, bool keep_alive) {
  http::response<http::empty_body> response;
  // A refusal carries no headers of its own, only the framing a client needs to read it.
  const bool refusal = proxied.headers.begin() == proxied.headers.end();
  set_head(response, proxied, version);
  if (refusal) response.content_length(0);
  response.keep_alive(keep_alive);
  auto [ec, written] = co_await http::async_write(stream, response, kTuple);
  co_return !ec && keep_alive;
}

}  // namespace

asio::awaitable<void> serve_stream_proxy_connection(shell::App& app, asio::ip::tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kRequestBodyLimit);
    auto [ec, read] = co_await http::async_read(stream, buffer, parser, kTuple);
    if (ec) break;
    const auto& request = parser.get();
    // Plain statements around each co_await: g++ 12 miscompiles co_await inside a conditional
    // expression.
    const auto shared = match_shared_file_route(request.target());
    if (shared) {
      const bool more = co_await serve_shared_file(app, stream, request, *shared);
      if (!more) break;
      continue;
    }
    const auto route = match_stream_route(request.target());
    ProxyResponse proxied = proxy_error_response(404);
    if (route) {
      proxied = co_await proxy_stream_request(app, route->id, route->filename, request.method(),
                                              request.base());
    }
    const bool keep_alive = request.keep_alive();
    bool again = false;
    if (proxied.body) {
      again = co_await write_streamed(stream, buffer, proxied, request.version(), keep_alive);
    } else {
      again = co_await write_head_only(stream, proxied, request.version(), keep_alive);
    }
    if (!again) break;
  }
  boost::system::error_code ignored;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  stream.socket().close(ignored);
}

}  // namespace orvane::stream_proxy

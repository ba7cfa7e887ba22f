#include "net/testing/test_http_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace orvane::net::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

constexpr std::size_t kWriteChunk = 64 * 1024;

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string head_of(const TestReply& reply, std::uint64_t body_size) {
  std::string reason =
      reply.reason ? *reply.reason
                   : std::string(http::obsolete_reason(static_cast<http::status>(reply.status)));
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  switch (reply.framing) {
    case TestReply::Framing::kLength:
      head +=
          "Content-Length: " + std::to_string(reply.announced_length.value_or(body_size)) + "\r\n";
      break;
    case TestReply::Framing::kChunked:
      head += "Transfer-Encoding: chunked\r\n";
      break;
    case TestReply::Framing::kUntilClose:
      break;
  }
  return head + "Connection: close\r\n\r\n";
}

}  // namespace

std::optional<std::string> TestRequest::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

struct TestHttpServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::optional<asio::ssl::context> tls;
  mutable std::mutex mutex;
  std::map<std::string, TestRoute> routes;
  std::vector<TestRequest> requests;

  TestReply answer(const TestRequest& request) {
    std::string path = request.target.substr(0, request.target.find('?'));
    TestRoute route;
    {
      std::lock_guard lock(mutex);
      requests.push_back(request);
      if (auto it = routes.find(path); it != routes.end()) route = it->second;
    }
    if (!route) return TestReply{.status = 404, .body = "not found"};
    return route(request);
  }

  template <class Stream>
  asio::awaitable<void> serve(Stream& stream, std::optional<std::string> server_name) {
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
    auto& message = parser.get();
    // Filled member by member: g++ 12 mishandles braced temporaries inside coroutines.
    TestRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.body = message.body();
    request.server_name = std::move(server_name);
    for (const auto& field : message) {
      request.headers.emplace(lower(std::string(field.name_string())), std::string(field.value()));
    }
    TestReply reply = answer(request);

    if (reply.delay.count() > 0) {
      asio::steady_timer timer(co_await asio::this_coro::executor, reply.delay);
      co_await timer.async_wait(asio::use_awaitable);
    }
    std::uint64_t size = reply.generated_size.value_or(reply.body.size());
    std::string head = reply.before_head + head_of(reply, size);
    co_await asio::async_write(stream, asio::buffer(head), asio::use_awaitable);
    if (message.method() == http::verb::head) co_return;

    std::uint64_t limit = std::min(size, reply.stall_after.value_or(size));
    std::string filler(reply.generated_size ? kWriteChunk : 0, 'x');
    for (std::uint64_t sent = 0; sent < limit;) {
      const std::size_t most = reply.trickle ? reply.trickle->piece : kWriteChunk;
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(most, limit - sent));
      if (reply.trickle) {
        asio::steady_timer timer(co_await asio::this_coro::executor, reply.trickle->pause);
        co_await timer.async_wait(asio::use_awaitable);
      }
      asio::const_buffer piece = reply.generated_size ? asio::buffer(filler.data(), n)
                                                      : asio::buffer(reply.body.data() + sent, n);
      if (reply.framing == TestReply::Framing::kChunked) {
        char size_line[32];
        int length = std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
        co_await asio::async_write(stream, asio::buffer(size_line, length), asio::use_awaitable);
        co_await asio::async_write(stream, piece, asio::use_awaitable);
        co_await asio::async_write(stream, asio::buffer("\r\n", 2), asio::use_awaitable);
      } else {
        co_await asio::async_write(stream, piece, asio::use_awaitable);
      }
      sent += n;
    }
    if (reply.stall_after) {
      // Held until the client gives up or the server stops.
      asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::hours(1));
      co_await timer.async_wait(asio::use_awaitable);
    }
    if (reply.framing == TestReply::Framing::kChunked) {
      co_await asio::async_write(stream, asio::buffer("0\r\n\r\n", 5), asio::use_awaitable);
    }
  }

  asio::awaitable<void> session(tcp::socket socket) {
    try {
      if (tls) {
        beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *tls);
        co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
        const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
        std::optional<std::string> server_name;
        if (name != nullptr) server_name = name;
        co_await serve(stream, std::move(server_name));
        co_await stream.async_shutdown(asio::use_awaitable);
      } else {
        beast::tcp_stream stream(std::move(socket));
        co_await serve(stream, std::nullopt);
        stream.socket().shutdown(tcp::socket::shutdown_send);
      }
    } catch (const std::exception&) {
      // The client went away or the handshake failed: that is what many tests are about.
    }
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
  }
};

TestHttpServer::TestHttpServer(std::optional<IssuedCertificate> tls, const std::string& address)
    : impl_(std::make_shared<Impl>()), address_(address), tls_(tls.has_value()) {
  if (tls) {
    auto& context = impl_->tls.emplace(asio::ssl::context::tls_server);
    context.use_certificate_chain(asio::buffer(tls->certificate_pem));
    context.use_private_key(asio::buffer(tls->private_key_pem), asio::ssl::context::pem);
  }
  tcp::endpoint endpoint(asio::ip::make_address(address), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  thread_ = std::thread([impl = impl_] { impl->io.run(); });
}

TestHttpServer::~TestHttpServer() {
  impl_->io.stop();
  thread_.join();
}

void TestHttpServer::route(const std::string& path, TestRoute route) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[path] = std::move(route);
}

std::string TestHttpServer::origin(std::optional<std::string> host) const {
  return (tls_ ? "https://" : "http://") + host.value_or(address_) + ":" + std::to_string(port_);
}

std::vector<TestRequest> TestHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::string patterned_bytes(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return text;
}

}  // namespace orvane::net::testing

#include "stream_proxy/stream_proxy_server.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <chrono>

#include "stream_proxy/proxy_log.hpp"
#include "stream_proxy/stream_proxy_connection.hpp"
#include "stream_proxy/stream_proxy_state.hpp"

namespace orvane::stream_proxy {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::chrono::milliseconds kFirstBackOff{10};
constexpr std::chrono::milliseconds kLongestBackOff{1000};

enum class AcceptFailure { kRetry, kBackOff, kFatal };

// A failed accept that says nothing about the listener must not end the server: every local URL
// handed out points at this one port for the rest of the run.
AcceptFailure classify(const boost::system::error_code& ec) {
  if (ec.category() != boost::system::system_category()) return AcceptFailure::kFatal;
  switch (ec.value()) {
    case ECONNABORTED:
    case ECONNRESET:
    case EINTR:
    case EAGAIN:
    // Linux hands a new connection's pending network error to accept itself; accept(2) says to
    // treat these like EAGAIN.
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      // One peer's connection failed before it was handed over.
      return AcceptFailure::kRetry;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      // Out of descriptors or memory: accepting at once again would spin until others close.
      return AcceptFailure::kBackOff;
    default:
      return AcceptFailure::kFatal;
  }
}

asio::awaitable<boost::system::error_code> accept_connections(shell::App& app,
                                                              tcp::acceptor& listener) {
  auto executor = listener.get_executor();
  std::chrono::milliseconds back_off{0};
  for (;;) {
    // Each connection runs on a transfer thread of its own while there are threads to spare:
    // many streams at once are then not held to the shared threads.
    auto [ec, socket] = co_await listener.async_accept(
        asio::make_strand(app.runtime().transfer_executor()), kTuple);
    if (!ec) {
      back_off = std::chrono::milliseconds{0};
      auto connection_executor = socket.get_executor();
      asio::co_spawn(connection_executor, serve_stream_proxy_connection(app, std::move(socket)),
                     asio::detached);
      continue;
    }
    switch (classify(ec)) {
      case AcceptFailure::kRetry:
        continue;
      case AcceptFailure::kBackOff: {
        back_off = std::clamp(back_off * 2, kFirstBackOff, kLongestBackOff);
        log_line(stderr, "[stream-proxy] accept error: " + ec.message());
        asio::steady_timer timer(executor, back_off);
        co_await timer.async_wait(kTuple);
        continue;
      }
      case AcceptFailure::kFatal:
        co_return ec;
    }
  }
}

asio::awaitable<void> run_stream_proxy_server(shell::App& app, tcp::acceptor listener) {
  const auto ec = co_await accept_connections(app, listener);
  log_line(stderr, "[stream-proxy] server stopped: " + ec.message());
}

}  // namespace

std::expected<tcp::acceptor, std::string> bind_stream_proxy_listener(
    asio::any_io_executor executor) {
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
  tcp::acceptor listener(std::move(executor));
  boost::system::error_code ec;
  listener.open(endpoint.protocol(), ec);
  if (!ec) listener.bind(endpoint, ec);
  if (!ec) listener.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected("failed to bind stream proxy: " + ec.message());
  return listener;
}

std::expected<std::string, std::string> local_address_text(const tcp::acceptor& listener) {
  boost::system::error_code ec;
  const auto endpoint = listener.local_endpoint(ec);
  if (ec) return std::unexpected("failed to read stream proxy addr: " + ec.message());
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

// No lock is held while
// binding, so two first calls may both bind: the first to store its address wins, and the other
// drops its listener and answers the winner's address.
std::expected<std::string, std::string> stream_proxy_address(shell::App& app) {
  auto& state = app.state<StreamProxyState>();
  {
    auto slot = state.server_addr.lock();
    if (!slot) return std::unexpected(std::string(kServerLockPoisoned));
    if (**slot) return ***slot;
  }
  auto listener = bind_stream_proxy_listener(app.runtime().executor());
  if (!listener) return std::unexpected(std::move(listener.error()));
  auto addr = local_address_text(*listener);
  if (!addr) return std::unexpected(std::move(addr.error()));
  {
    auto slot = state.server_addr.lock();
    if (!slot) return std::unexpected(std::string(kServerLockPoisoned));
    if (**slot) return ***slot;
    **slot = *addr;
  }
  start_stream_proxy_server(app, std::move(*listener));
  return *addr;
}

void start_stream_proxy_server(shell::App& app, tcp::acceptor listener) {
  auto executor = listener.get_executor();
  asio::co_spawn(executor, run_stream_proxy_server(app, std::move(listener)), asio::detached);
}

}  // namespace orvane::stream_proxy

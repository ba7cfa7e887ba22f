#include "downloads/watched_send.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <utility>

namespace orvane::downloads {

using boost::asio::awaitable;

namespace {

using Boxed = std::optional<std::expected<net::HttpResponse, net::HttpError>>;

// The send in a form that has an empty state, as a branch of a race and a spawned task's result
// must.
awaitable<Boxed> send_boxed(const DownloadClient& client, boost::beast::http::verb method,
                            std::string url, std::optional<std::string> range,
                            std::optional<std::string> validator) {
  co_return co_await client.send(method, std::move(url), std::move(range), std::move(validator));
}

// Runs on a strand of its own, where the abort reaches the timer too. The abort moves the timer's
// expiry into the past rather than cancelling a wait, so that one coming before the wait began
// still ends it.
awaitable<Boxed> race(const DownloadClient& client, boost::beast::http::verb method,
                      std::string url, std::optional<std::string> range,
                      std::optional<std::string> validator, const CancelWatch& watch,
                      std::optional<std::chrono::milliseconds> idle_timeout) {
  using boost::asio::experimental::awaitable_operators::operator||;
  auto strand = co_await boost::asio::this_coro::executor;
  auto timer = std::make_shared<boost::asio::steady_timer>(strand);
  if (idle_timeout) {
    timer->expires_after(*idle_timeout);
  } else {
    timer->expires_at(boost::asio::steady_timer::time_point::max());
  }
  watch.registry.set_abort(watch.id, [timer, strand] {
    boost::asio::post(strand,
                      [timer] { timer->expires_at(boost::asio::steady_timer::time_point::min()); });
  });
  auto first = co_await (
      send_boxed(client, method, std::move(url), std::move(range), std::move(validator)) ||
      timer->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable)));
  watch.registry.clear_abort(watch.id);
  if (first.index() == 0) co_return std::move(std::get<0>(first));
  co_return std::nullopt;
}

}  // namespace

awaitable<std::expected<net::HttpResponse, net::HttpError>> send_watched(
    const DownloadClient& client, boost::beast::http::verb method, std::string url,
    std::optional<std::string> range, std::optional<std::string> validator,
    const CancelWatch& watch, std::optional<std::chrono::milliseconds> idle_timeout) {
  auto strand = boost::asio::make_strand(co_await boost::asio::this_coro::executor);
  auto answer =
      co_await boost::asio::co_spawn(strand,
                                     race(client, method, std::move(url), std::move(range),
                                          std::move(validator), watch, idle_timeout),
                                     boost::asio::use_awaitable);
  if (answer) co_return std::move(*answer);
  // The wait ended first: the send was cancelled under it.
  if (watch.registry.is_cancel_requested(watch.id)) {
    co_return std::unexpected(net::HttpError{net::HttpError::Kind::kTransport, "canceled"});
  }
  co_return std::unexpected(
      net::HttpError{net::HttpError::Kind::kTimeout, "the server stopped sending data"});
}

}  // namespace orvane::downloads

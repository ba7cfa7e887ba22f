/*
 * Checks the run time's transfer executors from outside: tasks given to them spread over a fixed
 * number of threads of their own, and shutdown ends the ones still waiting. The first test posts a
 * small probe to each executor and compares the thread ids that come back. The second parks one
 * coroutine on a socket and another behind the blocking pool, and shuts down once both have
 * reported that they got there.
 */
#include "shell_base/async_runtime.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <future>
#include <set>

namespace orvane::shell {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Blocks the caller until the posted closure has run, so the executor needs a free thread when
// this is called.
std::thread::id thread_of(const asio::any_io_executor& executor) {
  std::promise<std::thread::id> ran;
  asio::post(executor, [&] { ran.set_value(std::this_thread::get_id()); });
  return ran.get_future().get();
}

TEST(AsyncRuntimeTransfers, SpreadOverTheirOwnThreadsUpToTheLimitThenShareThem) {
  for (const std::size_t limit : {1u, 3u}) {
    AsyncRuntime runtime(AsyncRuntime::Threads{.async = 1, .blocking = 1, .transfer = limit});
    const auto shared = thread_of(runtime.executor());
    std::vector<std::thread::id> lanes;
    // Two full rounds, with the executor asked for anew each time: a limit of 3 gives six probes,
    // where lanes 0 to 2 must be distinct and lanes 3 to 5 must repeat them.
    for (std::size_t i = 0; i < 2 * limit; ++i)
      lanes.push_back(thread_of(runtime.transfer_executor()));
    const std::set<std::thread::id> distinct(lanes.begin(), lanes.end());
    EXPECT_EQ(distinct.size(), limit) << limit;
    EXPECT_FALSE(distinct.contains(shared)) << limit;
    EXPECT_FALSE(distinct.contains(std::this_thread::get_id())) << limit;
    // Taken in turn: the transfer after the last thread goes back to the first.
    for (std::size_t i = 0; i < limit; ++i) EXPECT_EQ(lanes[i], lanes[i + limit]) << limit;
  }
}

// A transfer waiting on a socket, and one waiting on the blocking pool, must not hold up the
// end of the run time, and go with it.
TEST(AsyncRuntimeTransfers, ShutdownEndsTransfersThatStillWait) {
  AsyncRuntime runtime(AsyncRuntime::Threads{.async = 1, .blocking = 1, .transfer = 2});
  asio::io_context peer_io;
  // Port 0 lets the system choose a free port. Nothing accepts or writes, so the connection
  // completes from the listen queue and the read below never gets its byte.
  tcp::acceptor acceptor(peer_io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  std::promise<void> reading, blocked;
  std::promise<void> release;
  auto released = release.get_future().share();
  auto lane = runtime.transfer_executor();
  asio::co_spawn(
      lane,
      [&, lane]() -> asio::awaitable<void> {
        tcp::socket socket(lane);
        socket.connect(acceptor.local_endpoint());
        char byte;
        reading.set_value();
        co_await socket.async_read_some(asio::buffer(&byte, 1), asio::use_awaitable);
      },
      asio::detached);
  asio::co_spawn(
      runtime.transfer_executor(),
      [&]() -> asio::awaitable<void> {
        co_await asio::co_spawn(
            runtime.blocking_executor(),
            [&]() -> asio::awaitable<void> {
              blocked.set_value();
              released.wait();
              co_return;
            },
            asio::use_awaitable);
      },
      asio::detached);
  reading.get_future().wait();
  blocked.get_future().wait();
  // A plain future wait cannot be cancelled, so the pool's thread is let go before the shutdown.
  release.set_value();
  runtime.shutdown();
  // A transfer asked for after the end never runs.
  bool ran = false;
  asio::post(runtime.transfer_executor(), [&] { ran = true; });
  runtime.shutdown();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orvane::shell

/*
 * Sends one job through run_blocking and checks its result, the thread it ran on and the thread
 * the coroutine resumed on.
 */
#include "common/run_blocking.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <memory>
#include <string>
#include <thread>

namespace orvane::common {
namespace {

TEST(RunBlocking, RunsOnThePoolAndResumesOnTheCallersExecutorWithOwnedCaptures) {
  boost::asio::io_context io;
  boost::asio::thread_pool pool(1);
  // Heap-owning captures: a double destruction of the work's captures would free them twice.
  auto text = std::string(64, 'x');
  // The unique_ptr makes the work move-only, so the test compiles only while run_blocking moves it
  // along without copying.
  auto owned = std::make_unique<int>(7);
  std::thread::id worker;
  std::thread::id resumed;
  std::string answer;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        auto work = [text, owned = std::move(owned), &worker] {
          worker = std::this_thread::get_id();
          return text + std::to_string(*owned);
        };
        answer = co_await run_blocking(pool.get_executor(), std::move(work));
        resumed = std::this_thread::get_id();
      },
      [](std::exception_ptr failure) {
        // Rethrown here, an exception from the coroutine leaves `io.run()` and fails the test.
        if (failure) std::rethrow_exception(failure);
      });
  // The io_context runs on the test's own thread, so the coroutine must resume here and the work
  // must not.
  io.run();
  pool.join();
  EXPECT_EQ(answer, std::string(64, 'x') + "7");
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(resumed, std::this_thread::get_id());
}

}  // namespace
}  // namespace orvane::common

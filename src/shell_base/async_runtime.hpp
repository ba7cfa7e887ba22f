#pragma once

// The run time of asynchronous commands: coroutines on an io_context served by a few threads,
// and a separate pool for work that blocks (name lookups, file and credential-store calls that
// may stall), so that one slow call never holds up the other tasks.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/run_blocking.hpp"

namespace orvane::shell {

class AsyncRuntime {
 public:
  struct Threads {
    std::size_t async = 2;
    std::size_t blocking = 4;
  };

  explicit AsyncRuntime(Threads threads);
  AsyncRuntime() : AsyncRuntime(Threads{}) {}
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;
  ~AsyncRuntime();

  // Where asynchronous commands run.
  boost::asio::any_io_executor executor();
  // Where blocking work runs; see run_blocking.
  boost::asio::any_io_executor blocking_executor();

  // Stops both pools and joins their threads. Tasks that have not finished are destroyed
  // unfinished when the runtime goes away; whatever they own (an unanswered resolver, say)
  // cleans up after itself. Idempotent.
  void shutdown();

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  boost::asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
};

// Runs `work` on the runtime's blocking pool; see common::run_blocking.
template <class Work>
boost::asio::awaitable<std::invoke_result_t<Work&>> run_blocking(AsyncRuntime& runtime, Work work) {
  return common::run_blocking(runtime.blocking_executor(), std::move(work));
}

}  // namespace orvane::shell

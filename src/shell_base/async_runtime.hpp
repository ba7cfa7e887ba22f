#pragma once

// The run time of asynchronous commands: coroutines on an io_context served by a few threads,
// and a separate pool for work that blocks (name lookups, file and credential-store calls that
// may stall), so that one slow call never holds up the other tasks. Long transfers (a relayed
// stream) get threads of their own, so that many at once are not held to the few shared threads.

#include <algorithm>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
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
    // The most threads that transfers are spread over; see transfer_executor. One for every
    // four cores: with a thread per transfer, 16 relayed streams at once spent more on waking
    // threads than they gained, and with two they waited for them.
    std::size_t transfer = std::max(2u, (std::thread::hardware_concurrency() + 3) / 4);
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
  // Where a long transfer runs: an executor served by one thread alone, so that nothing of the
  // transfer passes between threads. Each call takes the next of `Threads::transfer` such
  // executors in turn, starting its thread on first use: transfers at once spread over as many
  // threads as there are transfers, up to that number.
  boost::asio::any_io_executor transfer_executor();

  // Stops both pools and joins their threads. Tasks that have not finished are destroyed
  // unfinished when the runtime goes away; whatever they own (an unanswered resolver, say)
  // cleans up after itself. Idempotent.
  void shutdown();

 private:
  struct TransferLane {
    boost::asio::io_context io{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread thread;
  };

  // Ahead of the other pools, so that it goes after them: a transfer's task waiting on one of
  // them is destroyed with that pool's queue and takes the transfer's sockets with it.
  std::vector<std::unique_ptr<TransferLane>> lanes_;
  std::mutex lanes_lock_;
  std::size_t next_lane_ = 0;
  bool stopped_ = false;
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

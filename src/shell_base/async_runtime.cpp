#include "shell_base/async_runtime.hpp"

namespace orvane::shell {

AsyncRuntime::AsyncRuntime(Threads threads)
    : io_(static_cast<int>(threads.async)), work_(io_.get_executor()), blocking_(threads.blocking) {
  threads_.reserve(threads.async);
  for (std::size_t i = 0; i < threads.async; ++i) {
    threads_.emplace_back([this] { io_.run(); });
  }
}

AsyncRuntime::~AsyncRuntime() { shutdown(); }

boost::asio::any_io_executor AsyncRuntime::executor() { return io_.get_executor(); }

boost::asio::any_io_executor AsyncRuntime::blocking_executor() { return blocking_.get_executor(); }

void AsyncRuntime::shutdown() {
  work_.reset();
  io_.stop();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
  blocking_.stop();
  blocking_.join();
}

}  // namespace orvane::shell

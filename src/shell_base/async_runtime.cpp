#include "shell_base/async_runtime.hpp"

#include <boost/asio/steady_timer.hpp>
#include <exception>

namespace orvane::shell {

AsyncRuntime::AsyncRuntime(Threads threads)
    : io_(static_cast<int>(threads.async)), work_(io_.get_executor()), blocking_(threads.blocking) {
  lanes_.resize(std::max<std::size_t>(threads.transfer, 1));
  threads_.reserve(threads.async);
  for (std::size_t i = 0; i < threads.async; ++i) {
    threads_.emplace_back([this] { io_.run(); });
  }
}

AsyncRuntime::~AsyncRuntime() { shutdown(); }

boost::asio::any_io_executor AsyncRuntime::executor() { return io_.get_executor(); }

boost::asio::any_io_executor AsyncRuntime::blocking_executor() { return blocking_.get_executor(); }

boost::asio::any_io_executor AsyncRuntime::transfer_executor() {
  std::lock_guard lock(lanes_lock_);
  auto& lane = lanes_[next_lane_];
  next_lane_ = (next_lane_ + 1) % lanes_.size();
  if (!lane) {
    // A process out of descriptors or threads cannot open a lane: the transfer then runs on the
    // shared threads, and the lane is tried again on its next turn.
    try {
      auto opened = std::make_unique<TransferLane>();
      // Makes the lane's reactor now, where its failure can be answered, rather than in the
      // transfer's first wait.
      boost::asio::steady_timer reactor_made(opened->io);
      // Once stopped, a lane's work is never run, as with the other pools.
      if (!stopped_) {
        opened->work.emplace(opened->io.get_executor());
        opened->thread = std::thread([io = &opened->io] { io->run(); });
      }
      lane = std::move(opened);
    } catch (const std::exception&) {
      return io_.get_executor();
    }
  }
  return lane->io.get_executor();
}

void AsyncRuntime::shutdown() {
  std::vector<TransferLane*> started;
  {
    std::lock_guard lock(lanes_lock_);
    stopped_ = true;
    for (auto& lane : lanes_) {
      if (lane) started.push_back(lane.get());
    }
  }
  // Joined without the lock: a lane's own task may still ask for an executor on its way out.
  for (auto* lane : started) {
    lane->work.reset();
    lane->io.stop();
    if (lane->thread.joinable()) lane->thread.join();
  }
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

#pragma once

// One permit for a whole Android update download: a second call waits, without blocking a
// thread, until the first has ended, and then runs in full.

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <deque>
#include <mutex>

namespace orvane::platform_services {

class UpdateLock {
 public:
  // Releases the permit when it goes, however the holder ends.
  class Permit {
   public:
    explicit Permit(UpdateLock& lock) : lock_(&lock) {}
    Permit(Permit&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    Permit& operator=(Permit&&) = delete;
    ~Permit() {
      if (lock_ != nullptr) lock_->release();
    }

   private:
    UpdateLock* lock_;
  };

  // Waits, first come first served, until the permit is free.
  boost::asio::awaitable<Permit> acquire();

 private:
  // A waiting coroutine: resumed on its own executor once the permit passes to it.
  struct Waiter {
    boost::asio::any_io_executor executor;
    boost::asio::any_completion_handler<void()> resume;
  };

  void release();
  static void wake(Waiter waiter);

  std::mutex mutex_;
  bool held_ = false;
  std::deque<Waiter> waiters_;
};

// The process's one update lock, made on first use.
UpdateLock& update_lock();

}  // namespace orvane::platform_services

#include "platform_services/update_lock.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace orvane::platform_services {

namespace asio = boost::asio;

// Posted, never run inside the caller that freed the permit.
void UpdateLock::wake(Waiter waiter) {
  asio::post(waiter.executor,
             [resume = std::move(waiter.resume)]() mutable { std::move(resume)(); });
}

asio::awaitable<UpdateLock::Permit> UpdateLock::acquire() {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [this](auto handler) {
        Waiter waiter{asio::get_associated_executor(handler), std::move(handler)};
        std::unique_lock lock(mutex_);
        if (held_) {
          waiters_.push_back(std::move(waiter));
          return;
        }
        held_ = true;
        lock.unlock();
        wake(std::move(waiter));
      },
      asio::use_awaitable);
  co_return Permit(*this);
}

void UpdateLock::release() {
  std::unique_lock lock(mutex_);
  if (waiters_.empty()) {
    held_ = false;
    return;
  }
  // The permit passes straight to the next waiter; it is never free in between.
  auto next = std::move(waiters_.front());
  waiters_.pop_front();
  lock.unlock();
  wake(std::move(next));
}

UpdateLock& update_lock() {
  static UpdateLock lock;
  return lock;
}

}  // namespace orvane::platform_services

#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <utility>

namespace orvane::common {

// The error of locking a mutex whose earlier holder unwound with an exception while holding it:
// the state it guards may be half-changed. Callers answer their own "... lock poisoned" text.
struct LockPoisoned {};

// A mutex that owns the value it guards and records damage: a guard destroyed while an exception
// is unwinding through its holder marks the mutex poisoned for good, and every later `lock()`
// answers `LockPoisoned` instead of handing out the possibly broken value.
template <typename T>
class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_lock_) {
        owner_->poisoned_.store(true, std::memory_order_relaxed);
      }
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_at_lock_(std::uncaught_exceptions()) {}

    PoisonableMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_lock_;
  };

  PoisonableMutex() = default;
  template <typename... Args>
  explicit PoisonableMutex(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  PoisonableMutex(const PoisonableMutex&) = delete;
  PoisonableMutex& operator=(const PoisonableMutex&) = delete;

  std::expected<Guard, LockPoisoned> lock() {
    Guard guard(*this);
    if (poisoned_.load(std::memory_order_relaxed)) return std::unexpected(LockPoisoned{});
    return guard;
  }

  bool is_poisoned() const { return poisoned_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace orvane::common

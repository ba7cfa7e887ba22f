/*
 * Checks that a lock hands out the guarded value until a holder unwinds, and that holders exclude
 * each other. `lock()` answers an expected, so `*guard` is the guard and `**guard` the value.
 */
#include "common/poisonable_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace orvane::common {
namespace {

TEST(PoisonableMutex, HandsOutTheValueWhileNoHolderFailed) {
  PoisonableMutex<std::vector<int>> numbers(std::in_place, std::vector<int>{1});
  {
    auto guard = numbers.lock();
    ASSERT_TRUE(guard.has_value());
    (*guard)->push_back(2);
  }
  // The first guard must be gone by now, which the inner block ensures: a std::mutex may not be
  // locked again by the thread holding it.
  auto guard = numbers.lock();
  ASSERT_TRUE(guard.has_value());
  EXPECT_EQ(**guard, (std::vector<int>{1, 2}));
  EXPECT_FALSE(numbers.is_poisoned());
}

TEST(PoisonableMutex, AHolderThatUnwindsPoisonsItForEveryLaterLocker) {
  PoisonableMutex<int> counter;
  try {
    auto guard = counter.lock();
    **guard = 1;
    // The guard was taken with 0 uncaught exceptions and is destroyed with 1, and that rise sets
    // the flag.
    throw std::runtime_error("half-done");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(counter.is_poisoned());
  // The refused lock releases the mutex on return, so the thread below gets the same answer
  // instead of blocking.
  EXPECT_FALSE(counter.lock().has_value());
  std::thread other([&] { EXPECT_FALSE(counter.lock().has_value()); });
  other.join();
}

TEST(PoisonableMutex, LockingDuringAnUnwindThatStartedEarlierDoesNotPoison) {
  // A destructor that runs during an unwind may take a lock and release it normally: only an
  // exception that starts while the lock is held marks damage.
  PoisonableMutex<int> counter;
  struct TakesTheLockWhenDestroyed {
    PoisonableMutex<int>& counter;
    // The temporary guard counts one uncaught exception when it locks and still one when it is
    // destroyed, so nothing is marked.
    ~TakesTheLockWhenDestroyed() { **counter.lock() += 1; }
  };
  try {
    TakesTheLockWhenDestroyed cleanup{counter};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(counter.is_poisoned());
  EXPECT_EQ(**counter.lock(), 1);
}

TEST(PoisonableMutex, ExcludesOtherHolders) {
  PoisonableMutex<long> total;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) **total.lock() += 1;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(**total.lock(), 40000);
}

}  // namespace
}  // namespace orvane::common

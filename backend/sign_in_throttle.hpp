#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace orvane::backend {

// Password attempts per client address and account together. A few may fail freely; after that
// each failure shuts that pair out for twice as long as the one before, up to a cap. Someone
// guessing from one address so never locks the owner out of the account from another.
class SignInThrottle {
 public:
  struct Policy {
    int free_failures = 5;
    std::chrono::seconds first_delay{30};
    std::chrono::seconds max_delay{15 * 60};
    // A pair that has not tried for this long starts afresh.
    std::chrono::seconds forget_after{60 * 60};
  };

  explicit SignInThrottle(Policy policy) : policy_(policy) {}

  // Counts the attempt as a failure until `succeeded` says otherwise (so attempts running at
  // the same time cannot slip past the count). Answers how long the pair must still wait when
  // it is shut out; then the attempt is not counted.
  std::optional<std::chrono::seconds> admit(const std::string& key,
                                            std::chrono::system_clock::time_point now);

  // The password was right: the pair starts afresh.
  void succeeded(const std::string& key);

 private:
  struct Pair {
    int failures = 0;
    std::chrono::system_clock::time_point last_attempt;
    std::chrono::system_clock::time_point shut_until;
  };

  bool forgotten(const Pair& pair, std::chrono::system_clock::time_point now) const;

  Policy policy_;
  std::mutex mutex_;
  std::unordered_map<std::string, Pair> pairs_;
  std::size_t calls_ = 0;
};

}  // namespace orvane::backend

/*
 * Keeps the attempt counts in memory under one mutex: `admit` books each attempt before its
 * outcome is known, and `succeeded` erases the pair.
 */
#include "sign_in_throttle.hpp"

#include <algorithm>

namespace orvane::backend {

bool SignInThrottle::forgotten(const Pair& pair, std::chrono::system_clock::time_point now) const {
  return now >= pair.shut_until && pair.last_attempt + policy_.forget_after <= now;
}

std::optional<std::chrono::seconds> SignInThrottle::admit(
    const std::string& key, std::chrono::system_clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (++calls_ % 1024 == 0) {
    std::erase_if(pairs_, [&](const auto& entry) { return forgotten(entry.second, now); });
  }
  auto& pair = pairs_[key];
  if (forgotten(pair, now)) pair = Pair{};
  if (now < pair.shut_until) {
    return std::chrono::ceil<std::chrono::seconds>(pair.shut_until - now);
  }
  ++pair.failures;
  pair.last_attempt = now;
  if (pair.failures >= policy_.free_failures) {
    // With the default policy the fifth attempt has 0 doublings and shuts for 30 s, the sixth for
    // 60 s; the tenth would give 960 s, cut to 900. The limit of 20 keeps the shift in range.
    int doublings = std::min(pair.failures - policy_.free_failures, 20);
    pair.shut_until =
        now + std::min(policy_.first_delay * (std::int64_t{1} << doublings), policy_.max_delay);
  }
  return std::nullopt;
}

void SignInThrottle::succeeded(const std::string& key) {
  std::lock_guard lock(mutex_);
  pairs_.erase(key);
}

}  // namespace orvane::backend

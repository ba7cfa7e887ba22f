#include "rate_limiter.hpp"

namespace orvane::backend {

bool RateLimiter::allow(const std::string& key, Limit limit,
                        std::chrono::system_clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Now and then forget keys whose window has passed, so the table stays small.
  if (++calls_ % 1024 == 0) {
    std::erase_if(attempts_, [&](const auto& entry) {
      return entry.second.empty() || entry.second.back() + std::chrono::hours(1) < now;
    });
  }
  auto& times = attempts_[key];
  while (!times.empty() && times.front() + limit.window <= now) times.pop_front();
  if (static_cast<int>(times.size()) >= limit.attempts) return false;
  times.push_back(now);
  return true;
}

}  // namespace orvane::backend

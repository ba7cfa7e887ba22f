#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orvane::backend {

// A sliding window of attempts per key ("sign-in:127.0.0.1", "mail:a@b.c", ...).
class RateLimiter {
 public:
  struct Limit {
    int attempts;
    std::chrono::seconds window;
  };

  // Counts the attempt and answers whether it is within the limit.
  bool allow(const std::string& key, Limit limit, std::chrono::system_clock::time_point now);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<std::chrono::system_clock::time_point>> attempts_;
  std::size_t calls_ = 0;
};

}  // namespace orvane::backend

#pragma once

#include <boost/asio/thread_pool.hpp>
#include <memory>
#include <string>

#include "backend_config.hpp"
#include "database.hpp"
#include "rate_limiter.hpp"
#include "realtime_channel.hpp"
#include "token.hpp"

namespace orvane::backend {

// Everything a request handler reaches: one per server.
struct Backend {
  Backend(BackendConfig c, std::unique_ptr<Database> d, std::string secret)
      : config(std::move(c)), db(std::move(d)), signer(std::move(secret)) {}

  BackendConfig config;
  std::unique_ptr<Database> db;
  TokenSigner signer;
  RateLimiter limiter;
  SignInThrottle sign_in_throttle{config.limits.sign_in_failures};
  std::shared_ptr<MailSender> mail;
  RealtimeHub realtime;
  // Password hashing is slow on purpose; it runs here, off the thread that serves requests.
  boost::asio::thread_pool hash_pool{2};

  std::chrono::system_clock::time_point now() const { return config.clock(); }
};

}  // namespace orvane::backend

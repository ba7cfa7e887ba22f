#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "clock.hpp"
#include "mail_sender.hpp"
#include "oauth2_providers.hpp"
#include "rate_limiter.hpp"
#include "sign_in_throttle.hpp"

namespace orvane::backend {

struct RateLimits {
  // Password sign-ins, sign-ups and confirmations per client address: the limit for floods.
  RateLimiter::Limit sign_in_per_address{30, std::chrono::seconds(60)};
  // Failed password sign-ins per client address and account together.
  SignInThrottle::Policy sign_in_failures;
  // Verification and reset mails, per client address and per address mailed.
  RateLimiter::Limit mail_per_address{20, std::chrono::seconds(60)};
  RateLimiter::Limit mail_per_account{3, std::chrono::seconds(600)};
};

// Per account: what the watch history keeps.
struct WatchHistoryLimits {
  std::int64_t max_records = 5000;
  std::int64_t max_episodes = 50000;
  // Tombstones tell devices that missed a removal; the oldest go first.
  std::int64_t max_record_tombstones = 5000;
  std::int64_t max_episode_tombstones = 50000;
  // Answers kept for repeated mutation ids, and (session, key) sequence counters.
  std::int64_t max_answers = 2000;
  std::int64_t max_sequences = 20000;
};

struct BackendConfig {
  std::filesystem::path data_dir;
  std::string listen_address = "127.0.0.1";
  std::uint16_t port = 8090;
  // Page origins allowed to call the backend from a browser context.
  std::vector<std::string> allowed_origins = {"orvane://localhost", "http://localhost:1420"};
  // The address mails link to.
  std::string public_url;
  std::chrono::seconds auth_token_lifetime{7 * 24 * 3600};
  std::chrono::seconds verification_token_lifetime{3 * 24 * 3600};
  std::chrono::seconds reset_token_lifetime{30 * 60};
  std::size_t body_limit = 1024 * 1024;
  RateLimits limits;
  WatchHistoryLimits watch_history;
  Clock clock = [] { return std::chrono::system_clock::now(); };
  // The OAuth2 providers offered; when none are given, those of the settings file in the data
  // folder.
  std::vector<OAuth2Provider> oauth2_providers;
  // Null: mails are spooled into "mail-spool" in the data folder.
  std::shared_ptr<MailSender> mail_sender;
};

}  // namespace orvane::backend

#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/poisonable_mutex.hpp"
#include "net/target_check.hpp"
#include "net/tls_client_context.hpp"

namespace orvane::stream_proxy {

using Clock = std::chrono::steady_clock;

// A session that has not been used for this long is dropped at the next purge.
inline constexpr Clock::duration kIdleLimit = std::chrono::seconds(21600);

inline constexpr std::string_view kServerLockPoisoned = "proxy server lock poisoned";
inline constexpr std::string_view kStateLockPoisoned = "proxy state lock poisoned";

struct StreamProxySession {
  // Exactly as the caller gave it.
  std::string target_url;
  std::string file_name;
  Clock::time_point last_used;
};

using StreamProxySessions = std::unordered_map<std::string, StreamProxySession>;

// Judges one upstream hop's URL and answers the addresses the request may go to, or the
// refusal's text. Name lookups run on `blocking`.
using TargetChecker = std::function<boost::asio::awaitable<
    std::expected<net::CheckedTarget, std::string>>(std::string url,
                                                    boost::asio::any_io_executor blocking)>;

// What the proxy needs from outside. The defaults are the shipped program's: the real target
// check with private networks allowed and the system resolver, the process-wide TLS context and
// the steady clock. Tests pass their own; nothing outside the build can loosen them.
struct StreamProxyEnvironment {
  TargetChecker check_target = program_target_checker();
  // No value: the process-wide context.
  net::TlsClientContext tls;
  std::function<Clock::time_point()> now = [] { return Clock::now(); };

  static TargetChecker program_target_checker();
};

// The proxy's one process-wide state, registered empty at start-up. The two locks are never held
// together and never across a wait.
class StreamProxyState {
 public:
  StreamProxyState() = default;
  explicit StreamProxyState(StreamProxyEnvironment environment)
      : environment_(std::move(environment)) {}
  StreamProxyState(const StreamProxyState&) = delete;
  StreamProxyState& operator=(const StreamProxyState&) = delete;

  // "127.0.0.1:{port}" of the running server; once set, never cleared or replaced.
  common::PoisonableMutex<std::optional<std::string>> server_addr;
  common::PoisonableMutex<StreamProxySessions> sessions;

  const StreamProxyEnvironment& environment() const { return environment_; }
  Clock::time_point now() const { return environment_.now(); }

 private:
  StreamProxyEnvironment environment_;
};

// Removes every session idle for the idle limit or longer; a last use in the future counts as
// no idle time.
void purge_idle_sessions(StreamProxySessions& sessions, Clock::time_point now);

}  // namespace orvane::stream_proxy

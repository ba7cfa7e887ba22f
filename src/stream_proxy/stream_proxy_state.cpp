#include "stream_proxy/stream_proxy_state.hpp"

namespace orvane::stream_proxy {

TargetChecker StreamProxyEnvironment::program_target_checker() {
  return [](std::string url, boost::asio::any_io_executor blocking) {
    return net::check_target_host(std::move(url), true, std::move(blocking));
  };
}

void purge_idle_sessions(StreamProxySessions& sessions, Clock::time_point now) {
  std::erase_if(sessions, [now](const auto& entry) {
    const auto& last_used = entry.second.last_used;
    return now > last_used && now - last_used >= kIdleLimit;
  });
}

}  // namespace orvane::stream_proxy

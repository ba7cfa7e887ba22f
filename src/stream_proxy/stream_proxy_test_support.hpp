#pragma once

// What the proxy's tests and its benchmark share: a target check that reaches servers on
// 127.0.0.1 through the real check, an application with the proxy's state, and a plain client.

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell_base/app.hpp"
#include "stream_proxy/stream_proxy_state.hpp"

namespace orvane::stream_proxy::testing {

// The real check over the stand-in names of net/testing/stand_in_network.hpp, private networks
// allowed as the proxy allows them.
TargetChecker loopback_target_checker();

struct RecordedEvent {
  std::string name;
  std::string id;
};

// An application with the proxy's state registered over the test check and a clock the test
// moves, recording every event it emits.
class ProxyApp {
 public:
  explicit ProxyApp(std::size_t async_threads = 2,
                    std::size_t transfer_threads = shell::AsyncRuntime::Threads{}.transfer);

  shell::App& app() { return *app_; }
  StreamProxyState& state() { return app_->state<StreamProxyState>(); }
  void advance_clock(Clock::duration by) { offset_->fetch_add(by.count()); }
  std::vector<RecordedEvent> events() const;

  // Runs a coroutine on the application's run time and waits for its result.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    std::promise<T> promise;
    auto future = promise.get_future();
    boost::asio::co_spawn(app_->runtime().executor(), std::move(task),
                          [&promise](std::exception_ptr error, T value) {
                            if (error) {
                              promise.set_exception(error);
                            } else {
                              promise.set_value(std::move(value));
                            }
                          });
    return future.get();
  }

  std::expected<std::string, std::string> prepare(std::string url, std::string filename);

 private:
  std::shared_ptr<std::atomic<Clock::rep>> offset_ = std::make_shared<std::atomic<Clock::rep>>(0);
  mutable std::mutex events_lock_;
  std::vector<RecordedEvent> events_;
  std::unique_ptr<shell::App> app_;
};

struct ParsedUrl {
  boost::asio::ip::tcp::endpoint endpoint;
  std::string target;
};

// "http://127.0.0.1:{port}{target}" split for a plain client.
ParsedUrl split_local_url(const std::string& url);

}  // namespace orvane::stream_proxy::testing

#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unordered_map>

#include "http_types.hpp"

namespace orvane::backend {

struct Backend;
class Router;

// The realtime channel of the client library, as far as sign-in needs it: a page holds an event
// stream open, subscribes it to "@oauth2", and the provider's redirect hands the code to the one
// stream whose id the sign-in carried as its state. Nothing else is ever published on it.
// Used on the server's one I/O thread only.
class RealtimeHub {
 public:
  struct Client {
    explicit Client(boost::asio::any_io_executor executor) : wake(std::move(executor)) {}
    std::string id;
    std::set<std::string> topics;
    std::deque<std::string> events;
    boost::asio::steady_timer wake;
    bool gone = false;
  };

  // Null once as many streams as the server keeps are open.
  std::shared_ptr<Client> connect(boost::asio::any_io_executor executor);
  void disconnect(const std::string& id);
  bool subscribe(const std::string& id, std::set<std::string> topics);
  // Queues the event for the client when it listens to the topic.
  bool publish(const std::string& id, const std::string& topic, const nlohmann::json& data);

 private:
  std::unordered_map<std::string, std::shared_ptr<Client>> clients_;
};

bool is_realtime_stream(const Request& request);

// Serves one event stream on its connection until the client goes or the stream has been idle
// too long (the client library then connects again).
boost::asio::awaitable<void> serve_realtime_stream(boost::beast::tcp_stream& stream,
                                                   Backend& backend, const Request& request);

// POST "/api/realtime" (subscriptions) and GET or POST "/api/oauth2-redirect" (the provider's
// redirect of the browser sign-in).
void add_realtime_routes(Router& router);

}  // namespace orvane::backend

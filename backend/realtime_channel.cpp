/*
 * Keeps long-lived event streams to clients and passes OAuth2 answers through them. A client opens
 * a stream, learns its id from the first event, then posts that id with the topics it wants. When
 * the provider sends the browser back, the state is taken as a stream id and the code is queued
 * there as an event. Publishing only fills the client's queue and cancels its timer; the stream's
 * own coroutine wakes up and does the writing.
 */
#include "realtime_channel.hpp"

#include <sodium.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "backend.hpp"
#include "cors.hpp"
#include "native_oauth_callback.hpp"
#include "router.hpp"
#include "token.hpp"

namespace orvane::backend {
namespace asio = boost::asio;
using asio::awaitable;
using asio::use_awaitable;

namespace {

constexpr std::size_t kMaxClients = 1000;
constexpr auto kIdleLifetime = std::chrono::minutes(5);
constexpr auto kWriteDeadline = std::chrono::seconds(30);
constexpr const char* kOAuth2Topic = "@oauth2";

// Knowing the id is enough to set a stream's topics or address it, so it is drawn at random and
// not counted up.
std::string client_id() {
  unsigned char bytes[24];
  randombytes_buf(bytes, sizeof bytes);
  return base64url(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// The blank line ends the event. dump() without indentation escapes line breaks inside strings, so
// the JSON fits on a single "data:" line.
std::string event_text(std::string_view name, const nlohmann::json& data, std::string_view id = {}) {
  std::string text;
  if (!id.empty()) text += "id:" + std::string(id) + "\n";
  text += "event:" + std::string(name) + "\ndata:" + data.dump() + "\n\n";
  return text;
}

// Answers false on an error or a passed deadline. The text is not copied, so the caller must keep
// it alive until this finishes.
awaitable<bool> write_text(boost::beast::tcp_stream& stream, const std::string& text) {
  stream.expires_after(kWriteDeadline);
  auto [ec, written] =
      co_await asio::async_write(stream, asio::buffer(text), asio::as_tuple(use_awaitable));
  // The deadline is the write's alone: left armed, it would fail the next write after a long wait.
  stream.expires_never();
  co_return !ec;
}

// The message goes into the HTML as it stands, so pass fixed text and no request values.
Response page(const RequestContext& ctx, http::status status, std::string_view message) {
  Response res{status, ctx.request.version()};
  res.set(http::field::content_type, "text/html; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  res.set("Referrer-Policy", "no-referrer");
  res.set("Content-Security-Policy", "default-src 'none'");
  res.body() = "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Orvane</title><p>" +
               std::string(message) + "</p></html>";
  res.keep_alive(ctx.request.keep_alive());
  res.prepare_payload();
  return res;
}

awaitable<Response> set_subscriptions(Backend& backend, RequestContext& ctx, const PathParams&) {
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  const auto id = (*body)["clientId"];
  const auto topics = (*body)["subscriptions"];
  ApiError invalid{400, "An error occurred while validating the submitted data."};
  if (!id.is_string() || (!topics.is_array() && !topics.is_null())) {
    co_return error_response(ctx, invalid);
  }
  // The full set is built before the hub is touched, so one bad topic leaves the old subscriptions
  // in place. Duplicates collapse, and null gives an empty set, which clears them.
  std::set<std::string> wanted;
  for (const auto& topic : topics.is_array() ? topics : nlohmann::json::array()) {
    if (!topic.is_string()) co_return error_response(ctx, invalid);
    wanted.insert(topic.get<std::string>());
  }
  if (!backend.realtime.subscribe(id.get<std::string>(), std::move(wanted))) {
    co_return error_response(ctx, not_found());
  }
  co_return empty_response(ctx);
}

// The browser arrives here from the provider: the code goes to the stream named by the state.
awaitable<Response> oauth2_redirect(Backend& backend, RequestContext& ctx, const PathParams&) {
  auto params = oauth_callback_params(ctx);
  if (!params) co_return page(ctx, http::status::bad_request, "The sign-in answer was not readable.");
  auto value = [&](const char* key) {
    auto it = params->find(key);
    return it == params->end() ? std::string() : it->second;
  };
  const std::string state = value("state");
  nlohmann::json data = {{"state", state}, {"code", value("code")}, {"error", value("error")}};
  // Fails unless a stream with this id is connected and subscribed to the topic, so the client has
  // to subscribe before it sends the user to the provider.
  if (state.empty() || !backend.realtime.publish(state, kOAuth2Topic, data)) {
    co_return page(ctx, http::status::bad_request,
                   "This sign-in is no longer waiting. Start it again in Orvane.");
  }
  // Reflects only what the provider reported: the code has not been exchanged yet, which takes the
  // client's own request to auth-with-oauth2.
  co_return page(ctx, http::status::ok,
                 data["error"].get<std::string>().empty()
                     ? "Signed in. You can close this window and go back to Orvane."
                     : "The sign-in was not completed. You can close this window and go back to "
                       "Orvane.");
}

}  // namespace

// Answers null when the hub is full. The map and the caller share ownership, so the client
// outlives its removal from the map while its stream still runs.
std::shared_ptr<RealtimeHub::Client> RealtimeHub::connect(asio::any_io_executor executor) {
  if (clients_.size() >= kMaxClients) return nullptr;
  auto client = std::make_shared<Client>(std::move(executor));
  client->id = client_id();
  clients_[client->id] = client;
  return client;
}

void RealtimeHub::disconnect(const std::string& id) { clients_.erase(id); }

// Replaces the earlier topics instead of adding to them; false means the id is not connected.
bool RealtimeHub::subscribe(const std::string& id, std::set<std::string> topics) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return false;
  it->second->topics = std::move(topics);
  return true;
}

// True means queued, not delivered. If the stream is in the middle of a write, nothing waits on
// the timer and the cancel has no effect, but its loop finds the event afterwards.
bool RealtimeHub::publish(const std::string& id, const std::string& topic,
                          const nlohmann::json& data) {
  auto it = clients_.find(id);
  if (it == clients_.end() || !it->second->topics.contains(topic)) return false;
  it->second->events.push_back(event_text(topic, data));
  it->second->wake.cancel();
  return true;
}

// The query is cut off before comparing: "/api/realtime?x=1" matches, "/api/realtime/" does not.
bool is_realtime_stream(const Request& request) {
  std::string_view target(request.target().data(), request.target().size());
  return request.method() == http::verb::get &&
         target.substr(0, target.find('?')) == "/api/realtime";
}

awaitable<void> serve_realtime_stream(boost::beast::tcp_stream& stream, Backend& backend,
                                      const Request& request) {
  RequestContext ctx{.request = request};
  const OriginCheck origin = check_origin(request, backend.config.allowed_origins);
  // A refused origin takes no place in the hub. Null therefore has two causes, which the origin
  // tells apart below.
  auto client = origin == OriginCheck::kRefused
                    ? nullptr
                    : backend.realtime.connect(co_await asio::this_coro::executor);
  if (!client) {
    Response refused = error_response(
        ctx, origin == OriginCheck::kRefused
                 ? forbidden()
                 : ApiError{503, "Too many realtime connections; try again later."});
    refused.keep_alive(false);
    stream.expires_after(kWriteDeadline);
    co_await http::async_write(stream, refused, asio::as_tuple(use_awaitable));
    co_return;
  }
  // Written by hand because the body has no known length; closing the connection is what ends it.
  std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
      "Connection: close\r\n";
  if (origin == OriginCheck::kAllowed) {
    head += "Access-Control-Allow-Origin: " + std::string(request[http::field::origin]) +
            "\r\nVary: Origin\r\n";
  }
  // Headers and first event go out in one write. Nothing can be queued earlier, since a new client
  // has no topics.
  head += "\r\n" + event_text("PB_CONNECT", {{"clientId", client->id}}, client->id);
  bool open = co_await write_text(stream, head);
  // The client sends nothing on its stream: the socket turning readable means it has gone.
  stream.socket().async_wait(asio::ip::tcp::socket::wait_read,
                             [client](const boost::system::error_code&) {
                               // The handler holds its own reference to the client, as it may run
                               // after the loop has ended.
                               client->gone = true;
                               client->wake.cancel();
                             });
  while (open && !client->gone) {
    if (client->events.empty()) {
      // Armed anew for each wait, so the five minutes count from the last time the queue ran
      // empty.
      client->wake.expires_after(kIdleLifetime);
      auto [ec] = co_await client->wake.async_wait(asio::as_tuple(use_awaitable));
      if (client->events.empty()) break;  // gone, or idle for its whole lifetime
    }
    while (open && !client->events.empty()) {
      // Taken off the queue before the write suspends, because publish may append to it meanwhile.
      // An event whose write fails is lost.
      std::string event = std::move(client->events.front());
      client->events.pop_front();
      open = co_await write_text(stream, event);
    }
  }
  // Off the hub first, so a later publish to this id answers false. The cancel then ends the
  // pending readability wait, which lets go of its reference to the client.
  backend.realtime.disconnect(client->id);
  boost::system::error_code ignored;
  stream.socket().cancel(ignored);
}

void add_realtime_routes(Router& router) {
  router.add(http::verb::post, "/api/realtime", set_subscriptions);
  // Both verbs are needed: a provider with form_post set answers with a POST, others with a GET.
  // The stream itself is not routed here but recognised by is_realtime_stream.
  router.add(http::verb::get, "/api/oauth2-redirect", oauth2_redirect);
  router.add(http::verb::post, "/api/oauth2-redirect", oauth2_redirect);
}

}  // namespace orvane::backend

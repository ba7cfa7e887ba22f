/*
 * Relays a GET or HEAD for a stored session to its target URL and turns the outcome into a
 * ProxyResponse. The session is looked up and refreshed under the state's lock, and the work after
 * that uses a copy of it. Each pass of the loop then checks one URL, sends one request and either
 * follows a redirect or ends with an answer. For a GET, the upstream response moves into the
 * returned body, which the caller reads later.
 */
#include "stream_proxy/proxy_stream_request.hpp"

#include "net/redact_url.hpp"
#include "net/redirect.hpp"
#include "stream_proxy/access_line.hpp"
#include "stream_proxy/proxy_log.hpp"
#include "stream_proxy/stream_proxy_state.hpp"
#include "stream_proxy/upstream_headers.hpp"

namespace orvane::stream_proxy {

namespace {

namespace http = boost::beast::http;

// Returns a copy, so no reference into the map is held while the caller awaits the network.
// Purging comes before the lookup: a session it removes is reported as missing instead of being
// renewed by this request. The poisoned flag tells a failed lock (500) from an unknown id (404),
// since both return no value.
std::optional<StreamProxySession> touch_session(StreamProxyState& state, const std::string& id,
                                                bool& poisoned) {
  auto sessions = state.sessions.lock();
  if (!sessions) {
    poisoned = true;
    return std::nullopt;
  }
  const auto now = state.now();
  purge_idle_sessions(**sessions, now);
  const auto it = (*sessions)->find(id);
  if (it == (*sessions)->end()) return std::nullopt;
  it->second.last_used = now;
  return it->second;
}

// Only the headers accepted by is_forwarded_range_header are copied from the client, a repeated
// one as separate entries; accept is set here.
std::vector<std::pair<std::string, std::string>> upstream_request_headers(
    const http::fields& incoming) {
  std::vector<std::pair<std::string, std::string>> headers = {{"accept", "*/*"}};
  for (const auto& field : incoming) {
    if (is_forwarded_range_header(field.name_string())) {
      headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
  }
  return headers;
}

// 416 is passed on so that the client learns its range did not fit; other statuses outside 3xx end
// as 502.
bool is_relayed_status(unsigned status) { return status == 200 || status == 206 || status == 416; }

}  // namespace

ProxyResponse proxy_error_response(unsigned status) { return ProxyResponse{status, {}, {}}; }

boost::asio::awaitable<ProxyResponse> proxy_stream_request(shell::App& app, std::string id,
                                                           std::string filename, http::verb method,
                                                           const http::fields& request_headers) {
  if (method != http::verb::get && method != http::verb::head) co_return proxy_error_response(405);

  auto& state = app.state<StreamProxyState>();
  bool poisoned = false;
  const auto session = touch_session(state, id, poisoned);
  if (poisoned) co_return proxy_error_response(500);
  if (!session || filename != session->file_name) co_return proxy_error_response(404);

  // Written after the session checks, so requests refused with 405, 500 or 404 leave no access
  // line.
  log_line(stdout, access_line(http::to_string(method), session->target_url,
                                 range_for_log(request_headers)));

  const auto& environment = state.environment();
  const auto forwarded = upstream_request_headers(request_headers);
  std::string current = session->target_url;
  // Pass 0 requests the session's URL and passes 1 to 8 can follow redirects. If the ninth
  // response redirects too, the loop runs out and the answer is 502.
  for (int request = 0; request < kUpstreamRequestsPerRelay; ++request) {
    // Repeated for every hop because a redirect can name a different host; the checked result is
    // handed to send() along with the URL.
    auto target = co_await environment.check_target(current, app.runtime().blocking_executor());
    if (!target) {
      log_line(stderr, "[stream-proxy] blocked target=" + net::redact_url(current) +
                             " reason=" + target.error());
      co_return proxy_error_response(502);
    }
    auto client = net::HttpClient::build({.user_agent = kUpstreamUserAgent, .tls = environment.tls});
    if (!client) {
      log_line(stderr, "[stream-proxy] client error: " + client.error());
      co_return proxy_error_response(502);
    }
    net::HttpRequest upstream_request;
    upstream_request.method = method;
    upstream_request.url = current;
    upstream_request.headers = forwarded;
    upstream_request.connect_timeout = kUpstreamConnectTimeout;
    auto upstream = co_await client->send(*target, std::move(upstream_request));
    if (!upstream) {
      log_line(stderr, "[stream-proxy] upstream error target=" + net::redact_url(current));
      co_return proxy_error_response(502);
    }

    const unsigned status = upstream->status();
    // This branch takes the whole 3xx range, so a 304 is also treated as a redirect and gives 502
    // when no next URL comes out of it.
    if (status >= 300 && status <= 399) {
      auto next = net::resolve_redirect_url(current, upstream->headers());
      if (!next || !*next) co_return proxy_error_response(502);
      current = std::move(**next);
      continue;
    }
    if (!is_relayed_status(status)) co_return proxy_error_response(502);

    // Emitted before the body exists, so it precedes the first-byte event, which is sent while the
    // body is being read. A HEAD emits neither.
    if (method == http::verb::get) (void)app.emit(kStartedEvent, stream_proxy_event(id));
    ProxyResponse response{status, {}, {}};
    copy_upstream_headers(status, upstream->headers(), response.headers);
    // Must stay after the headers are copied, because this moves the upstream response away. A
    // HEAD leaves the body empty.
    if (method == http::verb::get) response.body.emplace(app, id, std::move(*upstream));
    co_return response;
  }
  co_return proxy_error_response(502);
}

}  // namespace orvane::stream_proxy

/*
 * Performs an HTTP fetch with redirects followed in a loop rather than by the client. `open_url`
 * checks the method once, then for each hop checks the target, builds a fresh request and either
 * moves on to the next location or ends with a response or an error text. `fetch_url` runs it with
 * a body limit, then reads and decodes the body.
 */
#include "fetch/fetch_url.hpp"

#include "fetch/fetch_method.hpp"
#include "fetch/lossy_utf8.hpp"
#include "fetch/same_origin.hpp"
#include "fetch/status_reason.hpp"
#include "net/http_client.hpp"
#include "net/redact_url.hpp"
#include "net/redirect.hpp"

namespace orvane::fetch {
namespace {

namespace http = boost::beast::http;
using boost::asio::awaitable;

// GET leaves the switch by `break`, so the function still returns a verb after it and the switch
// needs no `default`.
http::verb verb_of(FetchMethod method) {
  switch (method) {
    case FetchMethod::kHead:
      return http::verb::head;
    case FetchMethod::kPost:
      return http::verb::post;
    case FetchMethod::kGet:
      break;
  }
  return http::verb::get;
}

std::vector<std::pair<std::string, std::string>> header_list(FetchHeaders headers) {
  return {std::make_move_iterator(headers.begin()), std::make_move_iterator(headers.end())};
}

}  // namespace

std::string fetch_body_too_large_error() { return "fetch_url response body is too large"; }

awaitable<std::expected<net::HttpResponse, std::string>> open_url(
    FetchUrlArgs args, FetchEnvironment env, std::optional<std::uint64_t> body_limit) {
  // An empty body counts as none, so GET with "" passes the method check.
  const bool has_body = args.body && !args.body->empty();
  auto method = parse_fetch_method(args.method, has_body);
  if (!method) co_return std::unexpected(std::move(method.error()));
  const std::uint64_t timeout_ms = args.timeout_ms.value_or(kDefaultFetchTimeoutMs);

  std::string current = args.url;
  // Nine requests are the first one plus eight redirects; a redirect answered to the ninth ends
  // the loop with "too many redirects".
  for (int hop = 0; hop < kFetchRequestsPerCall; ++hop) {
    // Repeated on each hop, because a redirect can name a host the earlier check never saw.
    auto target = co_await env.check_target(current);
    if (!target) co_return std::unexpected(std::move(target.error()));

    auto client = net::HttpClient::build({.user_agent = kFetchUserAgent, .tls = env.tls});
    if (!client) co_return std::unexpected("Failed to build HTTP client: " + client.error());

    // Always judged against the URL first asked for, so credentials come back on a hop that
    // returns to that origin.
    const bool same_origin = is_same_origin(args.url, current);
    // Headers and body are copied from `args`, not moved, since a later hop needs them again.
    net::HttpRequest request;
    request.method = verb_of(*method);
    request.url = current;
    request.headers = header_list(forwarded_fetch_headers(args.headers, same_origin));
    request.body = args.body;
    // Counted anew for each hop: at the default 30,000 ms, nine hops may spend up to 270 seconds
    // on their exchanges.
    request.deadline = net::deadline_after_ms(timeout_ms);
    request.body_limit = body_limit;

    auto response = co_await client->send(*target, std::move(request));
    if (!response) {
      co_return std::unexpected("Failed to fetch " + net::redact_url(current) + ": " +
                                response.error().message);
    }
    const unsigned status = response->status();
    if (status >= 300 && status <= 399) {
      // Ends a POST at any 3xx, before the location is looked at, so its body is not sent on to
      // another URL.
      if (*method == FetchMethod::kPost) {
        co_return std::unexpected("fetch_url POST redirects are not allowed");
      }
      auto next = net::resolve_redirect_url(current, response->headers());
      if (!next) co_return std::unexpected(std::move(next.error()));
      // Two layers: an error means the location could not be resolved, an empty value that there
      // was none.
      if (!*next) co_return std::unexpected("redirect location is missing");
      current = std::move(**next);
      continue;
    }
    if (status < 200 || status > 299) {
      co_return std::unexpected("HTTP " + status_with_reason(status) + " from " +
                                net::redact_url(current));
    }
    co_return std::move(*response);
  }
  co_return std::unexpected("too many redirects");
}

awaitable<std::expected<std::string, std::string>> fetch_url(FetchUrlArgs args,
                                                             FetchEnvironment env) {
  // Worked out before `args` is moved away. A bad method simply compares unequal here; `open_url`
  // reports it.
  const bool head = args.method && parse_fetch_method(args.method, false) == FetchMethod::kHead;
  auto response = co_await open_url(std::move(args), std::move(env), kFetchBodyLimit);
  if (!response) co_return std::unexpected(std::move(response.error()));
  // A HEAD answer has no body to read, but its status has already been judged.
  if (head) co_return std::string();

  auto body = co_await response->read_all();
  if (!body) {
    if (body.error().kind == net::HttpError::Kind::kBodyTooLarge) {
      co_return std::unexpected(fetch_body_too_large_error());
    }
    co_return std::unexpected("Failed to read response body: " + body.error().message);
  }
  co_return decode_utf8_lossy(std::move(*body));
}

}  // namespace orvane::fetch

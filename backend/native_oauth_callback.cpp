#include "native_oauth_callback.hpp"

#include <array>

#include "query_string.hpp"

namespace orvane::backend {
using boost::asio::awaitable;

std::string native_oauth_redirect(const QueryParams& query) {
  auto present = [&](const char* key) {
    auto it = query.find(key);
    return it != query.end() && !it->second.empty();
  };
  // A provider that reports an error sends no code; should both arrive, the error is believed.
  std::array<const char*, 2> kept = {"code", nullptr};
  if (present("error")) kept = {"error", "error_description"};

  std::string location(kNativeOAuthTarget);
  char separator = '?';
  for (const char* key : {"state", kept[0], kept[1]}) {
    if (!key || !present(key)) continue;
    location += separator;
    location += key;
    location += '=';
    location += percent_encode(query.at(key));
    separator = '&';
  }
  return location;
}

std::optional<QueryParams> oauth_callback_params(const RequestContext& ctx) {
  if (ctx.request.method() != http::verb::post) return ctx.query;
  return parse_query(ctx.request.body());
}

namespace {

awaitable<Response> native_oauth_callback(Backend&, RequestContext& ctx, const PathParams&) {
  auto params = oauth_callback_params(ctx);
  if (!params) co_return error_response(ctx, {400, "Invalid query string."});
  // A form post is answered with "see other", so the browser follows with a GET.
  Response res{ctx.request.method() == http::verb::post ? http::status::see_other
                                                        : http::status::found,
               ctx.request.version()};
  res.set(http::field::location, native_oauth_redirect(*params));
  // The code is single-use but still a secret: no cache keeps the answer, no page learns it.
  res.set(http::field::cache_control, "no-store");
  res.set("Referrer-Policy", "no-referrer");
  res.keep_alive(ctx.request.keep_alive());
  res.prepare_payload();
  co_return res;
}

}  // namespace

void add_native_oauth_callback_route(Router& router) {
  router.add(http::verb::get, "/api/native-oauth-callback", native_oauth_callback);
  router.add(http::verb::post, "/api/native-oauth-callback", native_oauth_callback);
}

}  // namespace orvane::backend

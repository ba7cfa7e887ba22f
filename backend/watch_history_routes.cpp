/*
 * Connects the two history routes to the store. Both handlers need a signed-in caller and build a
 * store for that caller's id, so the account is not taken from the request body. A POST is read,
 * parsed and applied in that order; a mutation the store refuses is still a 200, with the refusal
 * inside the answer.
 */
#include "watch_history_routes.hpp"

#include <iostream>

#include "watch_history_store.hpp"

namespace orvane::backend {
using boost::asio::awaitable;

namespace {

awaitable<Response> history_snapshot(Backend& backend, RequestContext& ctx, const PathParams&) {
  if (!ctx.auth) co_return error_response(ctx, auth_required());
  auto snapshot =
      WatchHistoryStore(*backend.db, backend.config.watch_history, ctx.auth->id).snapshot();
  if (!snapshot) {
    std::cerr << "orvane-backend: watch history snapshot failed: " << snapshot.error() << "\n";
    co_return error_response(ctx, storage_error());
  }
  co_return json_response(ctx, 200, *snapshot);
}

awaitable<Response> history_mutation(Backend& backend, RequestContext& ctx, const PathParams&) {
  if (!ctx.auth) co_return error_response(ctx, auth_required());
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  auto mutation = parse_history_mutation(*body);
  if (!mutation) co_return error_response(ctx, mutation.error());
  auto answer = WatchHistoryStore(*backend.db, backend.config.watch_history, ctx.auth->id)
                    .apply(*mutation, backend.now());
  // Reached when the store returns an error, not when it refuses. The detail goes to the log, and
  // the client gets storage_error().
  if (!answer) {
    std::cerr << "orvane-backend: watch history mutation failed: " << answer.error() << "\n";
    co_return error_response(ctx, storage_error());
  }
  co_return json_response(ctx, 200, *answer);
}

}  // namespace

void add_watch_history_routes(Router& router) {
  router.add(http::verb::get, "/api/watch-history", history_snapshot);
  router.add(http::verb::post, "/api/watch-history", history_mutation);
}

}  // namespace orvane::backend

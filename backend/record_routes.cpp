/*
 * Turns HTTP requests on record collections into RecordStore calls and the results into JSON
 * answers. Each handler first runs checked(), which yields either the collection or the error to
 * send, and only after that may ctx.auth be dereferenced for the owner id. Handlers that take a
 * body parse it next and then call a RecordStore built on the spot over the backend's database. No
 * handler awaits anything, so once started it runs to its response without suspending.
 */
#include "record_routes.hpp"

#include <charconv>

#include "list_query.hpp"
#include "record_store.hpp"
#include "schema.hpp"

namespace orvane::backend {
using boost::asio::awaitable;

namespace {

// Accepts the name or the id, so either works as the collection segment of the path; null means
// neither matched.
const Collection* collection_of(std::string_view name_or_id) {
  for (const Collection& c : record_collections()) {
    if (c.name == name_or_id || c.id == name_or_id) return &c;
  }
  return nullptr;
}

// A value counts only when all of it is a number: "12" gives 12, while "12abc", an empty text or a
// number too large for 64 bits gives the fallback. Negative numbers pass through, and
// RecordStore::list brings them into range.
std::int64_t integer_param(const QueryParams& query, const char* key, std::int64_t fallback) {
  auto it = query.find(key);
  if (it == query.end()) return fallback;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
  if (ec != std::errc{} || end != it->second.data() + it->second.size()) return fallback;
  return value;
}

bool flag_param(const QueryParams& query, const char* key) {
  auto it = query.find(key);
  return it != query.end() && (it->second == "1" || it->second == "true");
}

// Every record route needs a signed-in account; a bad token is a 401 like none at all.
std::expected<const Collection*, ApiError> checked(const RequestContext& ctx,
                                                   const PathParams& params) {
  // The collection is looked up before the account, so an unknown name is a 404 even without a
  // token.
  const Collection* c = collection_of(params[0]);
  if (!c) return std::unexpected(not_found());
  if (!ctx.auth) return std::unexpected(auth_required());
  return c;
}

Response record_response(RequestContext& ctx, std::expected<nlohmann::json, ApiError> result) {
  if (!result) return error_response(ctx, result.error());
  apply_fields(ctx, *result);
  return json_response(ctx, 200, *result);
}

awaitable<Response> list_records(Backend& backend, RequestContext& ctx, const PathParams& params) {
  auto c = checked(ctx, params);
  if (!c) co_return error_response(ctx, c.error());
  ListRequest request;
  if (auto it = ctx.query.find("filter"); it != ctx.query.end()) {
    // Parsing needs no collection. The store later turns the tree into SQL for one, and a failure
    // there gives the same 400 message.
    auto filter = parse_filter(it->second);
    if (!filter) co_return error_response(ctx, {400, "Invalid filter parameter."});
    request.filter = std::move(*filter);
  }
  if (auto it = ctx.query.find("sort"); it != ctx.query.end()) {
    // The store puts order_by into its statement as it stands, so it must come from sort_to_sql
    // and not straight from the query.
    auto order = sort_to_sql(it->second, **c);
    if (!order) co_return error_response(ctx, {400, "Invalid sort parameter."});
    request.order_by = std::move(*order);
  }
  request.page = integer_param(ctx.query, "page", 1);
  request.per_page = integer_param(ctx.query, "perPage", 30);
  request.skip_total = flag_param(ctx.query, "skipTotal");
  auto result = RecordStore(*backend.db).list(**c, ctx.auth->id, request);
  if (!result) co_return error_response(ctx, result.error());
  // Fields are picked per item, so the page numbers and totals stay in the answer whatever the
  // client selects.
  for (auto& item : (*result)["items"]) apply_fields(ctx, item);
  co_return json_response(ctx, 200, *result);
}

awaitable<Response> view_record(Backend& backend, RequestContext& ctx, const PathParams& params) {
  auto c = checked(ctx, params);
  if (!c) co_return error_response(ctx, c.error());
  co_return record_response(ctx, RecordStore(*backend.db).view(**c, ctx.auth->id, params[1]));
}

awaitable<Response> create_record(Backend& backend, RequestContext& ctx, const PathParams& params) {
  auto c = checked(ctx, params);
  if (!c) co_return error_response(ctx, c.error());
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  co_return record_response(
      ctx, RecordStore(*backend.db).create(**c, ctx.auth->id, *body, backend.now()));
}

awaitable<Response> update_record(Backend& backend, RequestContext& ctx, const PathParams& params) {
  auto c = checked(ctx, params);
  if (!c) co_return error_response(ctx, c.error());
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  co_return record_response(
      ctx, RecordStore(*backend.db).update(**c, ctx.auth->id, params[1], *body, backend.now()));
}

awaitable<Response> delete_record(Backend& backend, RequestContext& ctx, const PathParams& params) {
  auto c = checked(ctx, params);
  if (!c) co_return error_response(ctx, c.error());
  auto removed = RecordStore(*backend.db).remove(**c, ctx.auth->id, params[1]);
  if (!removed) co_return error_response(ctx, removed.error());
  co_return empty_response(ctx);
}

}  // namespace

void add_record_routes(Router& router) {
  using http::verb;
  // Handlers read path values by position, :collection as params[0] and :id as params[1], so the
  // order of the placeholders matters.
  const std::string base = "/api/collections/:collection/records";
  router.add(verb::get, base, list_records);
  router.add(verb::post, base, create_record);
  router.add(verb::get, base + "/:id", view_record);
  router.add(verb::patch, base + "/:id", update_record);
  router.add(verb::delete_, base + "/:id", delete_record);
}

}  // namespace orvane::backend

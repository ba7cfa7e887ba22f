/*
 * Builds the HTTP answers that route handlers give back, with or without a JSON body, and the
 * ready-made ApiError values they share. An ApiError becomes an answer through error_response,
 * which goes through json_response. Both builders copy the HTTP version and keep-alive choice from
 * the request.
 */
#include "http_types.hpp"

namespace orvane::backend {

Response json_response(const RequestContext& ctx, unsigned status, const nlohmann::json& body) {
  Response res{static_cast<http::status>(status), ctx.request.version()};
  res.set(http::field::content_type, "application/json");
  res.set(http::field::cache_control, "no-store");
  res.keep_alive(ctx.request.keep_alive());
  // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
  // would throw here.
  res.body() = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Must follow the body assignment, because it derives Content-Length from the body.
  res.prepare_payload();
  return res;
}

Response error_response(const RequestContext& ctx, const ApiError& error) {
  return json_response(
      ctx, error.status,
      {{"status", error.status}, {"message", error.message}, {"data", error.data}});
}

Response empty_response(const RequestContext& ctx, unsigned status) {
  Response res{static_cast<http::status>(status), ctx.request.version()};
  res.keep_alive(ctx.request.keep_alive());
  res.prepare_payload();
  return res;
}

ApiError not_found() { return {404, "The requested resource wasn't found."}; }
ApiError bad_body() {
  return {400, "Failed to load the submitted data due to invalid formatting."};
}
ApiError auth_required() { return {401, "The request requires valid record authorization token."}; }
ApiError forbidden() { return {403, "You are not allowed to perform this request."}; }
ApiError too_many_requests() { return {429, "Too many requests."}; }
ApiError storage_error() { return {500, "Something went wrong while processing your request."}; }

}  // namespace orvane::backend

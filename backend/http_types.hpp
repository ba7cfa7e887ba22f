#pragma once

#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>

namespace orvane::backend {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using QueryParams = std::unordered_map<std::string, std::string>;

// An answer in the client library's error shape: {status, message, data}.
struct ApiError {
  unsigned status = 400;
  std::string message;
  nlohmann::json data = nlohmann::json::object();
};

// The signed-in account of a request, from a valid auth token of a live session.
struct AuthAccount {
  std::string id;
  std::string session_id;
  // The devices record the session is bound to; empty until it registers one.
  std::string device_record;
};

struct RequestContext {
  const Request& request;
  std::string client_address;
  std::string path;
  QueryParams query;
  std::optional<AuthAccount> auth;
  // A token was sent but is forged, expired or of an ended session.
  bool bad_token = false;
  // The token's session ended because its device was revoked or deleted: every route refuses
  // it, and the device check tells the device how to end ("wipe" or "logout").
  std::optional<std::string> cut_off_action;
};

Response json_response(const RequestContext& ctx, unsigned status, const nlohmann::json& body);
Response error_response(const RequestContext& ctx, const ApiError& error);
Response empty_response(const RequestContext& ctx, unsigned status = 204);

// Common answers.
ApiError not_found();
ApiError bad_body();
ApiError auth_required();
ApiError forbidden();
ApiError too_many_requests();
// A failure of the server's own storage, answered without its details.
ApiError storage_error();

}  // namespace orvane::backend

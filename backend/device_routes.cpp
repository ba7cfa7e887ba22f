/*
 * Serves the two POST routes by which an app registers its device and later asks whether that
 * device may go on. Both handlers check the session first, then the body, and only then touch the
 * database. Registration writes the device row and, for a session without a device, binds the
 * session to it in one transaction. The check turns the stored standing into an answer of active
 * or not, with the action the device has to take. Validation problems gather in an ApiError, whose
 * non-empty `data` is the sign of failure.
 */
#include "device_routes.hpp"

#include <algorithm>
#include <iostream>

#include "device_registry.hpp"
#include "record_store.hpp"
#include "record_validation.hpp"
#include "schema.hpp"
#include "sign_in_sessions.hpp"

namespace orvane::backend {
using boost::asio::awaitable;

namespace {

// The limits for the id and the platform are compared with size(), which counts bytes; the one for
// the name is compared with code_points().
constexpr std::size_t kMaxDeviceId = 128;
constexpr std::size_t kMaxDeviceName = 100;
constexpr std::size_t kMaxPlatform = 64;

void field_error(ApiError& error, const char* field, const char* code, const std::string& message) {
  error.data[field] = {{"code", code}, {"message", message}};
}

bool has_control_characters(std::string_view text) {
  // The parameter is unsigned so that bytes of 0x80 and above, as in UTF-8 text, don't turn
  // negative and count as below 0x20.
  return std::any_of(text.begin(), text.end(),
                     [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// A device id names the device in URLs, filters and logs: a short text without control
// characters. Answers the id, or records the problem in `error`.
std::string read_device_id(const nlohmann::json& body, ApiError& error) {
  auto it = body.find("device_id");
  if (it == body.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    field_error(error, "device_id", "validation_required", "Cannot be blank.");
    return "";
  }
  const auto& id = it->get_ref<const std::string&>();
  if (id.size() > kMaxDeviceId || has_control_characters(id)) {
    field_error(error, "device_id", "validation_invalid_value",
                "Must be at most 128 characters without control characters.");
    return "";
  }
  return id;
}

// Checks every field before giving up, so one answer can name all the problems. The returned name
// is already trimmed.
std::expected<DeviceRegistration, ApiError> read_registration(const nlohmann::json& body) {
  ApiError error{400, "Failed to register the device."};
  DeviceRegistration registration;
  registration.device_id = read_device_id(body, error);

  auto name = body.find("device_name");
  if (name == body.end() || !name->is_string() || trimmed(name->get<std::string>()).empty()) {
    field_error(error, "device_name", "validation_required", "Cannot be blank.");
  } else {
    registration.device_name = trimmed(name->get<std::string>());
    if (code_points(registration.device_name) > kMaxDeviceName) {
      field_error(error, "device_name", "validation_length_out_of_range",
                  "Must be between 1 and 100 characters.");
    }
  }

  // A missing or null platform is no error: it stays empty, and register_device() stores it as
  // NULL.
  if (auto platform = body.find("device_platform");
      platform != body.end() && !platform->is_null()) {
    if (!platform->is_string() || platform->get_ref<const std::string&>().size() > kMaxPlatform ||
        has_control_characters(platform->get_ref<const std::string&>())) {
      field_error(error, "device_platform", "validation_invalid_value",
                  "Must be a text of at most 64 characters.");
    } else {
      registration.device_platform = platform->get<std::string>();
    }
  }
  if (!error.data.empty()) return std::unexpected(error);
  return registration;
}

// Reads the record through RecordStore under the caller's account id, so ctx.auth must be set.
std::expected<nlohmann::json, ApiError> device_record(Backend& backend, const RequestContext& ctx,
                                                      const std::string& id) {
  return RecordStore(*backend.db).view(*find_collection("devices"), ctx.auth->id, id);
}

awaitable<Response> register_this_device(Backend& backend, RequestContext& ctx, const PathParams&) {
  if (!ctx.auth) co_return error_response(ctx, auth_required());
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  auto registration = read_registration(*body);
  if (!registration) co_return error_response(ctx, registration.error());
  // Only a session that has no device yet (a new sign-in) may lift a revocation; a bound one keeps
  // its device whatever else it registers (the hosts it pairs).
  const bool unbound = ctx.auth->device_record.empty();
  // Lifting a revocation and ending the sessions cut off with it happen together or not at all.
  Transaction transaction(*backend.db);
  // Starts out as an error, so when BEGIN fails the steps below are skipped and the one failure
  // branch answers.
  std::expected<std::string, std::string> id = std::unexpected("the database is busy");
  if (transaction.started()) {
    id = register_device(*backend.db, ctx.auth->id, *registration, unbound, backend.now());
  }
  if (id && unbound) {
    // Runs after the upsert because it needs the record id. A failure here turns `id` into an
    // error, which skips the commit and leaves the destructor of `transaction` to undo the device
    // row as well.
    if (auto bind = bind_session_device(*backend.db, ctx.auth->session_id, *id); !bind) {
      id = std::unexpected(bind.error());
    }
  }
  if (id) {
    if (auto committed = transaction.commit(); !committed) id = std::unexpected(committed.error());
  }
  if (!id) {
    // The cause goes to the log only; the client gets the general storage error.
    std::cerr << "orvane-backend: device registration failed: " << id.error() << "\n";
    co_return error_response(ctx, storage_error());
  }
  auto record = device_record(backend, ctx, *id);
  if (!record) co_return error_response(ctx, record.error());
  co_return json_response(ctx, 200, *record);
}

awaitable<Response> check_device(Backend& backend, RequestContext& ctx, const PathParams&) {
  // A cut-off session passes here even without ctx.auth. It is answered and returned below, before
  // the first use of ctx.auth, so that order must stay.
  if (!ctx.auth && !ctx.cut_off_action) co_return error_response(ctx, auth_required());
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  ApiError error{400, "Failed to check the device."};
  std::string device_id = read_device_id(*body, error);
  if (!error.data.empty()) co_return error_response(ctx, error);
  // The one answer a cut-off session still gets: how its device ends (a wipe reaches it so).
  if (ctx.cut_off_action) {
    co_return json_response(ctx, 200, {{"active", false}, {"action", *ctx.cut_off_action}});
  }

  auto standing = find_device(*backend.db, ctx.auth->id, device_id);
  if (!standing) co_return error_response(ctx, storage_error());
  // No record of the caller's own (deleted, never registered, or another account's device):
  // the device signs out but keeps its data.
  if (!*standing) co_return json_response(ctx, 200, {{"active", false}, {"action", "logout"}});
  if ((*standing)->revoked) {
    // Any stored action other than "wipe" is answered as "logout", so data is erased only on an
    // exact match.
    bool wipe = (*standing)->revocation_action == "wipe";
    co_return json_response(ctx, 200, {{"active", false}, {"action", wipe ? "wipe" : "logout"}});
  }
  // Comes after the revocation check: a revoked device leaves no new sighting.
  if (!mark_device_seen(*backend.db, (*standing)->record_id, backend.now())) {
    co_return error_response(ctx, storage_error());
  }
  // Read after the update, so the answered record carries the new last_seen_at.
  auto record = device_record(backend, ctx, (*standing)->record_id);
  if (!record) co_return error_response(ctx, record.error());
  co_return json_response(ctx, 200, {{"active", true}, {"device", std::move(*record)}});
}

}  // namespace

void add_device_routes(Router& router) {
  router.add(http::verb::post, "/api/native-device-register", register_this_device);
  router.add(http::verb::post, "/api/device-check", check_device);
}

}  // namespace orvane::backend

#include "platform_services/device_pairing_state.hpp"

namespace orvane::platform_services {
namespace {

common::Json optional_text(const std::optional<std::string>& text) {
  return text ? common::Json(*text) : common::Json(nullptr);
}

}  // namespace

void to_json(common::Json& json, const DevicePairingState& state) {
  json = common::Json::object();
  json["deviceId"] = optional_text(state.device_id);
  json["registrationSecret"] = optional_text(state.registration_secret);
  json["deviceSecret"] = optional_text(state.device_secret);
}

void to_json(common::Json& json, const DevicePairingSecrets& secrets) {
  json = common::Json::object();
  json["registrationSecret"] = optional_text(secrets.registration_secret);
  json["deviceSecret"] = optional_text(secrets.device_secret);
}

std::expected<std::string, std::string> compact_json_text(const common::Json& json) {
  try {
    return json.dump();
  } catch (const common::Json::type_error& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace orvane::platform_services

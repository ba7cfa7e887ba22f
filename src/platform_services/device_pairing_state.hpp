#pragma once

// The device pairing record: the device id, kept in "device-pairing.json", and the two secrets,
// kept in the credential store (account "device_pairing").

#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include "common/json_reader.hpp"
#include "common/record_reader.hpp"

namespace orvane::platform_services {

struct DevicePairingState {
  std::optional<std::string> device_id;
  std::optional<std::string> registration_secret;
  std::optional<std::string> device_secret;

  bool operator==(const DevicePairingState&) const = default;
};

constexpr auto record_schema(std::type_identity<DevicePairingState>) {
  using R = DevicePairingState;
  return common::declare_record<R>("DevicePairingState", common::field("deviceId", &R::device_id),
                                   common::field("registrationSecret", &R::registration_secret),
                                   common::field("deviceSecret", &R::device_secret));
}

// All three keys in order, null for none.
void to_json(common::Json& json, const DevicePairingState& state);

// The secret half as the credential store holds it.
struct DevicePairingSecrets {
  std::optional<std::string> registration_secret;
  std::optional<std::string> device_secret;
};

constexpr auto record_schema(std::type_identity<DevicePairingSecrets>) {
  using R = DevicePairingSecrets;
  return common::declare_record<R>("DevicePairingSecrets",
                                   common::field("registrationSecret", &R::registration_secret),
                                   common::field("deviceSecret", &R::device_secret));
}

void to_json(common::Json& json, const DevicePairingSecrets& secrets);

// Compact JSON text; fails only for text that is not valid UTF-8.
std::expected<std::string, std::string> compact_json_text(const common::Json& json);

}  // namespace orvane::platform_services

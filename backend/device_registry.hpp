#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "database.hpp"

namespace orvane::backend {

// The `devices` rows the server alone writes: registration, sightings and revocation. A device
// record always belongs to the account that registered it; the same device id registered by
// another account is that account's own record, so an id never moves between accounts.

struct DeviceRegistration {
  std::string device_id;
  std::string device_name;
  std::string device_platform;
};

// Creates the caller's record for the device or refreshes it: platform and last sighting are
// renewed, while the name stays as it is, since the user may have renamed it. A revocation is
// lifted only when `lift_revocation` says so: for a new sign-in on the device, never for the
// session that was cut off with it. Answers the record id.
std::expected<std::string, std::string> register_device(Database& db, const std::string& owner,
                                                        const DeviceRegistration& registration,
                                                        bool lift_revocation,
                                                        std::chrono::system_clock::time_point now);

struct DeviceStanding {
  std::string record_id;
  bool revoked = false;
  std::string revocation_action;
};

// The caller's record for the device, or nothing.
std::expected<std::optional<DeviceStanding>, std::string> find_device(Database& db,
                                                                      const std::string& owner,
                                                                      const std::string& device_id);

std::expected<void, std::string> mark_device_seen(Database& db, const std::string& record_id,
                                                  std::chrono::system_clock::time_point now);

// Revokes the account's device; `action` is "wipe" or "logout". False when it has no such device.
std::expected<bool, std::string> revoke_device(Database& db, const std::string& owner,
                                               const std::string& device_id,
                                               const std::string& action,
                                               std::chrono::system_clock::time_point now);

}  // namespace orvane::backend

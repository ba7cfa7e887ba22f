#pragma once

// Loading and saving the device pairing record: the id in "device-pairing.json" in the
// configuration folder, the secrets in the credential store. Secrets still found in the file
// (an older program kept them there) are moved into the store when the record is loaded.

#include <expected>
#include <filesystem>
#include <string>

#include "platform_services/device_pairing_state.hpp"
#include "shell_base/app.hpp"

namespace orvane::platform_services {

inline constexpr std::string_view kDevicePairingFileName = "device-pairing.json";

// The pairing file's path; creates the configuration folder (and its parents) first.
std::expected<std::filesystem::path, std::string> device_pairing_file_path(
    const shell::AppFolders& folders);

// Writes the two secrets to the store, or deletes the entry when both are none.
std::expected<void, std::string> store_pairing_secrets(const DevicePairingState& state);

// The file form: {"deviceId": id or null}, compact.
std::expected<std::string, std::string> serialize_pairing_file(const DevicePairingState& state);

std::expected<DevicePairingState, std::string> load_device_pairing_state(shell::App& app);
std::expected<void, std::string> save_device_pairing_state(shell::App& app,
                                                           const DevicePairingState& state);

}  // namespace orvane::platform_services

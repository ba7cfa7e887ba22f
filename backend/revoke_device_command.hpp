#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace orvane::backend {

// orvane-backend revoke-device --data DIR --email EMAIL --device-id ID [--action wipe|logout]
// Revokes an account's device from the server side: its next device check signs it out, and with
// "wipe" also clears its local data. Works on the data folder of a running server.
inline constexpr std::string_view kRevokeDeviceCommand = "revoke-device";

// `args` are the words after the command name; answers the line to print.
std::expected<std::string, std::string> revoke_device_command(std::span<char* const> args);

}  // namespace orvane::backend

#pragma once

// Hands a stream URL or a finished download to the VLC media player installed on the computer.

#include <expected>
#include <string>
#include <string_view>

#include "common/json_reader.hpp"
#include "shell_base/app.hpp"

namespace orvane::platform_services {

inline constexpr std::string_view kVlcInvalidTarget = "invalid_target";
inline constexpr std::string_view kVlcNotInstalled = "vlc_not_installed";
inline constexpr std::string_view kVlcLaunchFailed = "launch_failed";

// The command's error value; both fields carry the code, the front end has texts of its own.
struct OpenInVlcError {
  std::string code;
  std::string message;

  bool operator==(const OpenInVlcError&) const = default;
};

void to_json(common::Json& json, const OpenInVlcError& error);

// Starts the player with the target as its one argument and does not wait for it.
std::expected<void, OpenInVlcError> open_in_vlc(shell::App& app, const std::string& target,
                                                bool local);

}  // namespace orvane::platform_services

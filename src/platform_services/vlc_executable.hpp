#pragma once

// Where the VLC program is looked for: the places packages install it (distribution, snap,
// system-wide flatpak), the user's own flatpak installation, then each folder of PATH.

#include <filesystem>
#include <optional>
#include <span>

#include "shell_base/app_folders.hpp"

namespace orvane::platform_services {

// The fixed places, in the order they are tried.
std::span<const std::filesystem::path> vlc_system_places();

// The first candidate that exists as a regular file. The user's flatpak folder comes from
// XDG_DATA_HOME (or HOME); PATH is searched only when no fixed place has the program, and only
// its absolute folders, so the current folder is never searched.
std::optional<std::filesystem::path> find_vlc_executable(
    std::span<const std::filesystem::path> system_places,
    const shell::EnvironmentLookup& environment);

}  // namespace orvane::platform_services

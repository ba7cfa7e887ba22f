#pragma once

// The application's own folders, named after its identifier under the XDG base directories.
// Each is resolved once at start; one that cannot be resolved carries the reason instead,
// and commands that need it put that reason into their own message. Resolving creates nothing.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::shell {

inline constexpr std::string_view kAppIdentifier = "com.orvane.app";

struct AppFolders {
  std::expected<std::filesystem::path, std::string> config;
  std::expected<std::filesystem::path, std::string> data;
  std::expected<std::filesystem::path, std::string> cache;
};

// Looks up an environment variable; none when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process's own environment; a variable set to the empty text counts as unset.
std::optional<std::string> process_environment(std::string_view name);

// $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_CACHE_HOME (each only when absolute), else
// ~/.config, ~/.local/share and ~/.cache, each followed by the identifier.
AppFolders resolve_app_folders(const EnvironmentLookup& environment);
AppFolders resolve_app_folders();

}  // namespace orvane::shell

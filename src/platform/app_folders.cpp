#include "platform/app_folders.hpp"

#include <cstdlib>
#include <string>

namespace orvane::platform {
namespace {

// XDG: an unset, empty or relative value falls back to the folder under $HOME.
std::filesystem::path xdg_base(const char* variable, const char* home_relative) {
  if (const char* value = std::getenv(variable); value && *value) {
    std::filesystem::path path(value);
    if (path.is_absolute()) return path;
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/") / home_relative;
}

}  // namespace

AppFolders resolve_app_folders(std::string_view identifier) {
  const std::string id(identifier);
  return AppFolders{
      .config = xdg_base("XDG_CONFIG_HOME", ".config") / id,
      .data = xdg_base("XDG_DATA_HOME", ".local/share") / id,
      .cache = xdg_base("XDG_CACHE_HOME", ".cache") / id,
  };
}

}  // namespace orvane::platform

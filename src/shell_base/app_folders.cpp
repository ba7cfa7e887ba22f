/*
 * Finds the config, data and cache folders by asking a lookup for an XDG variable first and HOME
 * second. Each is resolved apart, so one can fail while the others hold a path.
 */
#include "shell_base/app_folders.hpp"

#include <cstdlib>

namespace orvane::shell {
namespace {

std::expected<std::filesystem::path, std::string> resolve_folder(
    const EnvironmentLookup& environment, std::string_view variable,
    std::string_view home_relative) {
  // A relative value is passed over like an unset one: XDG_DATA_HOME=data with HOME=/home/u gives
  // /home/u/.local/share/com.orvane.app.
  if (auto base = environment(variable); base && std::filesystem::path(*base).is_absolute()) {
    return std::filesystem::path(*base) / kAppIdentifier;
  }
  auto home = environment("HOME");
  if (!home || !std::filesystem::path(*home).is_absolute()) {
    return std::unexpected(std::string("neither ") + std::string(variable) +
                           " nor HOME names an absolute directory");
  }
  return std::filesystem::path(*home) / home_relative / kAppIdentifier;
}

}  // namespace

AppFolders resolve_app_folders(const EnvironmentLookup& environment) {
  return {
      .config = resolve_folder(environment, "XDG_CONFIG_HOME", ".config"),
      .data = resolve_folder(environment, "XDG_DATA_HOME", ".local/share"),
      .cache = resolve_folder(environment, "XDG_CACHE_HOME", ".cache"),
  };
}

std::optional<std::string> process_environment(std::string_view name) {
  // getenv needs a null-terminated text, which a string_view does not promise, hence the copy.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

AppFolders resolve_app_folders() { return resolve_app_folders(process_environment); }

}  // namespace orvane::shell

#pragma once

#include <filesystem>
#include <string_view>

namespace orvane::platform {

// The application's folders, XDG style, each the base folder followed by the identifier.
// Resolving creates nothing.
struct AppFolders {
  std::filesystem::path config;
  std::filesystem::path data;
  std::filesystem::path cache;

  std::filesystem::path downloads() const { return data / "downloads"; }
};

AppFolders resolve_app_folders(std::string_view identifier);

}  // namespace orvane::platform

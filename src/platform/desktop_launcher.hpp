#pragma once

// Hands items to other programs of the desktop. Never through a shell: every target is one
// argument of a program started directly.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

class DesktopLauncher {
 public:
  virtual ~DesktopLauncher() = default;
  // Opens an address or a file with the desktop's default handler for it.
  virtual std::expected<void, std::string> open_uri(std::string_view uri) = 0;
  virtual std::expected<void, std::string> open_path(const std::filesystem::path& path) = 0;
  // Opens the target with the named application ("VLC").
  virtual std::expected<void, std::string> open_with(std::string_view app,
                                                     std::string_view target) = 0;
  // Shows the items selected in the file manager.
  virtual std::expected<void, std::string> reveal(
      const std::vector<std::filesystem::path>& paths) = 0;
};

// The desktop's own handlers (GIO, the file manager over D-Bus, applications on PATH).
std::unique_ptr<DesktopLauncher> make_desktop_launcher();

// Hands every item to one program as "PROGRAM <verb> <target>..." (verbs "open-uri",
// "open-path", "open-with <app>", "reveal"). Whole-program tests point the opener at their own
// handler this way.
std::unique_ptr<DesktopLauncher> make_program_launcher(std::filesystem::path program);

}  // namespace orvane::platform

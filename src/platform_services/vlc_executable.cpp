/*
 * Checks candidates in stages and returns the first regular file, so a later stage runs only when
 * the earlier ones found nothing. Fixed places and environment both come in as arguments, which
 * lets a caller replace them. A result means that the file exists, not that it may be executed.
 */
#include "platform_services/vlc_executable.hpp"

#include <string>
#include <system_error>
#include <vector>

namespace orvane::platform_services {
namespace {

namespace fs = std::filesystem;

bool exists_as_file(const fs::path& candidate) {
  // With an error code, a missing or unreadable path counts as absent instead of throwing.
  // Symbolic links are followed.
  std::error_code error;
  return fs::is_regular_file(candidate, error);
}

std::optional<fs::path> user_data_home(const shell::EnvironmentLookup& environment) {
  // A relative value is ignored and HOME is used. An absolute one wins even if VLC is not under
  // it; HOME is then not tried.
  if (auto data_home = environment("XDG_DATA_HOME");
      data_home && fs::path(*data_home).is_absolute()) {
    return fs::path(*data_home);
  }
  if (auto home = environment("HOME"); home && fs::path(*home).is_absolute()) {
    return fs::path(*home) / ".local/share";
  }
  return std::nullopt;
}

}  // namespace

std::span<const fs::path> vlc_system_places() {
  // Static because the returned span points into the vector.
  static const std::vector<fs::path> places = {
      "/usr/bin/vlc",
      "/usr/local/bin/vlc",
      "/snap/bin/vlc",
      "/var/lib/flatpak/exports/bin/org.videolan.VLC",
  };
  return places;
}

std::optional<fs::path> find_vlc_executable(std::span<const fs::path> system_places,
                                            const shell::EnvironmentLookup& environment) {
  for (const fs::path& place : system_places) {
    if (exists_as_file(place)) return place;
  }
  if (auto data_home = user_data_home(environment)) {
    auto candidate = *data_home / "flatpak/exports/bin/org.videolan.VLC";
    if (exists_as_file(candidate)) return candidate;
  }
  const auto search_path = environment("PATH");
  if (!search_path) return std::nullopt;
  std::string_view rest = *search_path;
  while (true) {
    const auto colon = rest.find(':');
    const fs::path folder(std::string(rest.substr(0, colon)));
    // For "/a::/b" the pieces are "/a", "" and "/b"; the empty one is not absolute and is skipped.
    // The last piece is tested before the loop ends.
    if (folder.is_absolute() && exists_as_file(folder / "vlc")) return folder / "vlc";
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace orvane::platform_services

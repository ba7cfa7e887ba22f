#include "platform_services/open_in_vlc.hpp"

#include <glib.h>

#include "net/url.hpp"
#include "platform/asset_scope.hpp"
#include "platform_services/vlc_executable.hpp"

namespace orvane::platform_services {
namespace {

namespace fs = std::filesystem;

OpenInVlcError vlc_error(std::string_view code) { return {std::string(code), std::string(code)}; }

// Started directly with an argument vector, never through a shell. GLib runs the program from an
// intermediate child that exits at once, so the player is never left to be reaped by us.
bool start_detached(const fs::path& program, const std::string& argument) {
  std::string program_text = program.string();
  gchar* argv[] = {program_text.data(), const_cast<gchar*>(argument.c_str()), nullptr};
  GError* error = nullptr;
  const gboolean started = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_CHILD_INHERITS_STDIN,
                                         nullptr, nullptr, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return started;
}

// With `local`, an existing regular file inside the downloads folder (links resolved); otherwise
// an http or https URL with a host.
bool is_allowed_target(const fs::path& downloads_dir, const std::string& target, bool local) {
  if (local) return platform::canonical_file_in_folder(target, downloads_dir).has_value();
  const auto url = net::parse_url(target);
  return url && (url->scheme == "http" || url->scheme == "https") && url->host.has_value();
}

}  // namespace

void to_json(common::Json& json, const OpenInVlcError& error) {
  json = common::Json::object();
  json["code"] = error.code;
  json["message"] = error.message;
}

std::expected<void, OpenInVlcError> open_in_vlc(shell::App& app, const std::string& target,
                                                bool local) {
  const auto& data = app.folders().data;
  if (!data || !is_allowed_target(*data / "downloads", target, local)) {
    return std::unexpected(vlc_error(kVlcInvalidTarget));
  }
  const auto program = find_vlc_executable(vlc_system_places(), shell::process_environment);
  if (!program) return std::unexpected(vlc_error(kVlcNotInstalled));
  // The caller's text, not the canonical path: what the player shows is what the page named.
  if (!start_detached(*program, target)) return std::unexpected(vlc_error(kVlcLaunchFailed));
  return {};
}

}  // namespace orvane::platform_services

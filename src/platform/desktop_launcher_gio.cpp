/*
 * Opens addresses, files and folders through GIO, and starts named programs directly. File opening
 * converts the path to a URI and goes through open_uri, which is also where reveal ends up when no
 * file manager answers on the session bus. GLib's errors, strings and references are released by
 * hand on each path, with failures turned into message strings.
 */
#include <gio/gio.h>

#include <cctype>
#include <string>

#include "platform/desktop_launcher.hpp"

namespace orvane::platform {
namespace {

// Takes ownership of the error: it is freed here and must not be used afterwards. Null is accepted
// and gives a general message.
std::string take_error(GError* error) {
  std::string message = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return message;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

class GioLauncher final : public DesktopLauncher {
 public:
  std::expected<void, std::string> open_uri(std::string_view uri) override {
    GError* error = nullptr;
    // The view need not end in a NUL byte, so a temporary string supplies the C text for the
    // length of the call.
    if (!g_app_info_launch_default_for_uri(std::string(uri).c_str(), nullptr, &error)) {
      return std::unexpected("Failed to open " + std::string(uri) + ": " + take_error(error));
    }
    return {};
  }

  std::expected<void, std::string> open_path(const std::filesystem::path& path) override {
    GError* error = nullptr;
    // The conversion needs an absolute path and fails with an error on a relative one. The
    // returned string is owned here and freed once open_uri is done.
    char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) return std::unexpected("Failed to open " + path.string() + ": " + take_error(error));
    auto result = open_uri(uri);
    g_free(uri);
    return result;
  }

  std::expected<void, std::string> open_with(std::string_view app,
                                             std::string_view target) override {
    // The application's program is looked up on PATH by its name in lower case ("VLC": vlc).
    const std::string program_name = lower(app);
    char* program = g_find_program_in_path(program_name.c_str());
    if (!program) return std::unexpected("Failed to open with " + std::string(app) + ": not found");
    const std::string target_text(target);
    // The array borrows both strings, so they must live until the spawn call returns. The cast
    // only meets the C signature.
    char* argv[] = {program, const_cast<char*>(target_text.c_str()), nullptr};
    GError* error = nullptr;
    // Success means the program was started, not that it could open the target. The call does not
    // wait for it to exit.
    const bool started = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                                       nullptr, nullptr, &error);
    g_free(program);
    if (!started) {
      return std::unexpected("Failed to open with " + std::string(app) + ": " + take_error(error));
    }
    return {};
  }

  std::expected<void, std::string> reveal(
      const std::vector<std::filesystem::path>& paths) override {
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& path : paths) {
      char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      // The builder copies the text, so the URI can be freed right after. Paths that cannot be
      // converted are left out of the list.
      if (uri) g_variant_builder_add(&uris, "s", uri);
      g_free(uri);
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus) {
      // g_variant_new consumes the builder and the call takes over the resulting floating value,
      // so neither is released here. The wait for an answer is limited to 3000 milliseconds.
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
          "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
      g_object_unref(bus);
      if (reply) {
        g_variant_unref(reply);
        return {};
      }
    } else {
      // Without a bus nothing has consumed the builder, so it must be cleared here.
      g_variant_builder_clear(&uris);
    }
    // Called only to free the error; the message is dropped because the fallback follows.
    take_error(error);
    // No file manager on the bus: open the folder of the first item instead.
    if (paths.empty()) return {};
    return open_path(paths.front().parent_path());
  }
};

}  // namespace

std::unique_ptr<DesktopLauncher> make_desktop_launcher() { return std::make_unique<GioLauncher>(); }

}  // namespace orvane::platform

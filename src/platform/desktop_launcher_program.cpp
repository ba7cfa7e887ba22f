/*
 * Carries out each open request by starting a helper program with a verb and its operands as
 * arguments. The public methods only build the argument list; spawn turns it into a C argument
 * array and hands it to GLib without waiting for the child, so success means that the process
 * started, not that anything was opened.
 */
#include <glib.h>

#include <string>

#include "platform/desktop_launcher.hpp"

namespace orvane::platform {
namespace {

class ProgramLauncher final : public DesktopLauncher {
 public:
  explicit ProgramLauncher(std::filesystem::path program) : program_(std::move(program)) {}

  std::expected<void, std::string> open_uri(std::string_view uri) override {
    return spawn({"open-uri", std::string(uri)});
  }
  std::expected<void, std::string> open_path(const std::filesystem::path& path) override {
    return spawn({"open-path", path.string()});
  }
  std::expected<void, std::string> open_with(std::string_view app,
                                             std::string_view target) override {
    return spawn({"open-with", std::string(app), std::string(target)});
  }
  std::expected<void, std::string> reveal(
      const std::vector<std::filesystem::path>& paths) override {
    // An empty list still starts the program, with the verb alone.
    std::vector<std::string> args{"reveal"};
    for (const auto& path : paths) args.push_back(path.string());
    return spawn(std::move(args));
  }

 private:
  std::expected<void, std::string> spawn(std::vector<std::string> args) const {
    // Holds bare pointers into program and args, so both must stay alive and unchanged until the
    // spawn call returns.
    std::vector<char*> argv;
    std::string program = program_.string();
    argv.push_back(program.data());
    for (auto& arg : args) argv.push_back(arg.data());
    // GLib finds the end of the arguments by this null.
    argv.push_back(nullptr);
    GError* error = nullptr;
    // With the default flags GLib does not search PATH, so program_ must be a path to the
    // executable.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                       &error)) {
      std::string message = error->message;
      g_error_free(error);
      return std::unexpected("Failed to start the opener " + program + ": " + message);
    }
    return {};
  }

  std::filesystem::path program_;
};

}  // namespace

std::unique_ptr<DesktopLauncher> make_program_launcher(std::filesystem::path program) {
  return std::make_unique<ProgramLauncher>(std::move(program));
}

}  // namespace orvane::platform

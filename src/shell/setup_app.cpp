/*
 * Finishes the part of the start-up that needs the window host: it ties the live worker's end to
 * the main window and registers the updater plug-in. The updater is built from the context's
 * configuration, the folder of the running program and a check on the addresses it fetches. An
 * error returned here makes run() quit with code 1.
 */
#include "shell/setup_app.hpp"

#include "net/target_check.hpp"
#include "shell/live_worker.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/shell_commands.hpp"

namespace orvane::shell {
namespace {

// An update replaces the folder the program runs from.
std::filesystem::path running_program_folder() {
  // A program at /opt/tv/app gives /opt/tv; a link that cannot be read gives an empty path.
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : program.parent_path();
}

std::shared_ptr<updater::Updater> make_updater(App& app, const AppContext& context) {
  // The configuration must hold this section with at least one endpoint, since at() throws on a
  // missing key; only the first endpoint is used.
  const auto& settings = context.config.plugins.at("updater");
  updater::UpdaterConfig config{
      .endpoint = settings.at("endpoints").at(0).get<std::string>(),
      .public_key = settings.at("pubkey").get<std::string>(),
      .current_version = context.package_info.version,
      .install_folder = running_program_folder(),
  };
  // The update site is on the public internet: private networks are refused as well.
  fetch::FetchEnvironment env{
      .check_target =
          [blocking = app.runtime().blocking_executor()](const std::string& url) {
            return net::check_target_host(url, false, blocking);
          },
      .tls = nullptr,
  };
  return std::make_shared<updater::Updater>(std::move(config), std::move(env),
                                            app.runtime().blocking_executor());
}

}  // namespace

std::expected<void, std::string> setup_app(platform::WebHost& host, PluginRegistry& plugins,
                                           App& app, const AppContext& context) {
  // A configuration may create no main window, and then there is nothing to watch.
  if (host.window("main")) host.on_window_destroyed("main", [] { shutdown_live_worker(); });
  // The same text that get_update_target answers.
  if (!plugins.add("updater",
                   make_updater_plugin(app, make_updater(app, context), get_update_target()))) {
    return std::unexpected(std::string("the updater plug-in is already registered"));
  }
  return {};
}

}  // namespace orvane::shell

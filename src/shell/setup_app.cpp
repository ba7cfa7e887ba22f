#include "shell/setup_app.hpp"

#include "shell/live_worker.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/shell_commands.hpp"

namespace orvane::shell {

std::expected<void, std::string> setup_app(platform::WebHost& host, PluginRegistry& plugins) {
  if (host.window("main")) host.on_window_destroyed("main", [] { shutdown_live_worker(); });
  // The same text that get_update_target answers.
  if (!plugins.add("updater", make_updater_plugin(get_update_target()))) {
    return std::unexpected(std::string("the updater plug-in is already registered"));
  }
  return {};
}

}  // namespace orvane::shell

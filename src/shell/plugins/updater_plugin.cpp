#include "shell/plugins/plugins.hpp"

namespace orvane::shell {

PluginHandler make_updater_plugin(std::string target) {
  return [target = std::move(target)](PluginCall call, Resolver resolver) {
    // Until the update flow is built in, every updater command is refused: answering "no update"
    // would tell the page something nobody checked.
    resolver.reject(
        Json("The updater (target " + target + ") cannot " + call.command + " in this build"));
  };
}

}  // namespace orvane::shell

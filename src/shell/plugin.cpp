#include "shell/plugin.hpp"

namespace orvane::shell {

bool PluginRegistry::add(std::string name, PluginHandler handler) {
  return plugins_.emplace(std::move(name), std::move(handler)).second;
}

bool PluginRegistry::dispatch(std::string_view plugin, PluginCall call, Resolver& resolver) const {
  const auto found = plugins_.find(plugin);
  if (found == plugins_.end()) return false;
  found->second(std::move(call), std::move(resolver));
  return true;
}

std::string not_supported(std::string_view plugin, std::string_view command) {
  return "plugin:" + std::string(plugin) + "|" + std::string(command) +
         " is not supported on this platform";
}

void answer(Resolver& resolver, std::expected<Json, std::string> result) {
  if (result) {
    resolver.resolve(std::move(*result));
  } else {
    resolver.reject(Json(std::move(result.error())));
  }
}

}  // namespace orvane::shell

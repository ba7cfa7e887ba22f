#include "shell/plugins/plugins.hpp"

namespace orvane::shell {

PluginHandler make_auth_session_plugin() {
  return [](PluginCall call, Resolver resolver) {
    if (call.command != "start") {
      return answer(resolver, std::unexpected(not_supported("auth-session", call.command)));
    }
    resolver.reject(Json("In-app auth sessions are only available on Apple and Android platforms"));
  };
}

}  // namespace orvane::shell

/*
 * Ends or restarts the program on the page's request through the two functions of its
 * ProcessControl, answering the page before it calls exit.
 */
#include <cstdint>

#include "shell/plugins/plugins.hpp"

namespace orvane::shell {

PluginHandler make_process_plugin(ProcessControl control) {
  return [control = std::move(control)](PluginCall call, Resolver resolver) {
    if (call.command == "exit") {
      // Without a code the status is 0; the mask below turns 256 into 0 and -1 into 255.
      auto code = plugin_arg<std::optional<std::int64_t>>(call, "code");
      if (!code) return answer(resolver, std::unexpected(code.error()));
      resolver.resolve(Json(nullptr));
      // The process's status keeps the low 8 bits, as exit(3) does.
      control.exit(static_cast<int>(code->value_or(0) & 0xff));
      return;
    }
    if (call.command == "restart") {
      // The new process is started first: if that fails, the page gets the error and this process
      // keeps running.
      auto restarted = control.restart();
      if (!restarted) return answer(resolver, std::unexpected(restarted.error()));
      resolver.resolve(Json(nullptr));
      control.exit(0);
      return;
    }
    answer(resolver, std::unexpected(not_supported("process", call.command)));
  };
}

}  // namespace orvane::shell

#pragma once

// Where every IPC call of a page enters the shell: the caller is checked against the permission
// authority, then a plug-in command goes to its plug-in and any other name to the invoke handler.

#include <functional>
#include <string_view>

#include "platform/web_host.hpp"
#include "shell_base/app.hpp"
#include "shell_base/invoke.hpp"
#include "shell/permission_authority.hpp"
#include "shell/plugin.hpp"

namespace orvane::shell {

// The program's own pages: the embedded front end, and in development builds the development
// server.
bool is_local_origin(std::string_view origin, bool development_build);

struct IpcGateOptions {
  bool development_build = false;
  // Adds the command "__orvane_test_emit" {event, payloads[]}, which emits each payload from a
  // thread of its own, in order. Whole-program tests use it to watch native events arrive.
  bool test_commands = false;
};

class IpcGate {
 public:
  IpcGate(const PermissionAuthority& authority, const PluginRegistry& plugins, App& app,
          std::function<void(Invoke)> invoke_handler, IpcGateOptions options);

  void handle(platform::IpcCall call, platform::IpcReply reply);

 private:
  const PermissionAuthority& authority_;
  const PluginRegistry& plugins_;
  App& app_;
  std::function<void(Invoke)> invoke_handler_;
  IpcGateOptions options_;
};

}  // namespace orvane::shell

#pragma once

// Plug-ins: the handlers of the "plugin:<name>|<command>" calls, after the permission check.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell_base/command.hpp"
#include "shell_base/invoke.hpp"
#include "shell/permission_authority.hpp"

namespace orvane::shell {

struct PluginCall {
  std::string command;  // without the "plugin:<name>|" prefix
  InvokeArgs args;
  CallScope scope;
  std::string window_label;
};

// Answers through the resolver exactly once, on the main thread or later from any thread.
using PluginHandler = std::function<void(PluginCall, Resolver)>;

// Main thread only: plug-ins are registered at start and by the setup step.
class PluginRegistry {
 public:
  // A second plug-in of the same name is refused.
  bool add(std::string name, PluginHandler handler);
  // False when no plug-in of that name is registered; the resolver is then left untouched.
  bool dispatch(std::string_view plugin, PluginCall call, Resolver& resolver) const;

 private:
  std::map<std::string, PluginHandler, std::less<>> plugins_;
};

// Reads an argument of a plug-in call as the dispatcher reads a command's.
template <class T>
std::expected<T, std::string> plugin_arg(const PluginCall& call, std::string_view key) {
  return detail::read_argument<T>(call.args, call.command, key);
}

// What a granted command that means nothing on this platform answers.
std::string not_supported(std::string_view plugin, std::string_view command);

// Answers a synchronous handler's result through the resolver: a value, or its error as text.
void answer(Resolver& resolver, std::expected<Json, std::string> result);

}  // namespace orvane::shell

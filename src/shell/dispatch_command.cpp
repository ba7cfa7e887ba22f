/*
 * Looks a command up by its exact name and starts it, or turns a miss into a rejection.
 */
#include "shell/dispatch_command.hpp"

namespace orvane::shell {

bool dispatch_command(Invoke& invoke, const CommandTable& table) {
  const Command* command = table.find(invoke.command);
  if (command == nullptr) return false;
  // Gives the invoke up, so after a true answer the caller must not use it; a miss returns before
  // this.
  command->start(std::move(invoke));
  return true;
}

bool dispatch_command(Invoke& invoke) { return dispatch_command(invoke, command_table()); }

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

void handle_invoke(Invoke invoke) {
  if (!dispatch_command(invoke)) invoke.resolver.reject(Json(command_not_found(invoke.command)));
}

}  // namespace orvane::shell

/*
 * Builds the greeting text and hands out the update target as an owned string.
 */
#include "shell/shell_commands.hpp"

namespace orvane::shell {

std::string greet(const std::string& name) {
  return "Hello, " + name + "! You've been greeted from Orvane TV.";
}

std::string get_update_target() { return std::string(kUpdateTarget); }

}  // namespace orvane::shell

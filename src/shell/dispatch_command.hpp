#pragma once

#include <string>
#include <string_view>

#include "shell/command_table.hpp"
#include "shell_base/invoke.hpp"

namespace orvane::shell {

// Takes the call over and answers true when the name is a command of the table; answers false
// and leaves the invoke untouched (and unanswered) otherwise.
bool dispatch_command(Invoke& invoke, const CommandTable& table);
bool dispatch_command(Invoke& invoke);

// "Command {name} not found": how the shell rejects a name the dispatcher did not take.
std::string command_not_found(std::string_view name);

// The shell's invoke handler: dispatches the call, or rejects it as not found.
void handle_invoke(Invoke invoke);

}  // namespace orvane::shell

#pragma once

// The commands the shell answers itself.

#include <string>
#include <string_view>

namespace orvane::shell {

// The update target of this build, given to the updater plug-in as well.
inline constexpr std::string_view kUpdateTarget = "linux-x86_64";

std::string greet(const std::string& name);
std::string get_update_target();

}  // namespace orvane::shell

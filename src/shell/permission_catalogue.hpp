#pragma once

#include <span>
#include <string_view>

namespace orvane::shell {

// One plug-in group as written: its commands and the members of its "default" set. Every command
// gets an "allow-" and a "deny-" permission.
struct GroupSpec {
  std::string_view identifier;
  std::span<const std::string_view> commands;
  std::span<const std::string_view> default_members;
};

std::span<const GroupSpec> permission_groups();

}  // namespace orvane::shell

#pragma once

// The commands the web front end can call, found by exact name.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "shell_base/command.hpp"

namespace orvane::shell {

class CommandTable {
 public:
  // Every command name is 5 to 30 bytes long.
  static constexpr std::size_t kShortestName = 5;
  static constexpr std::size_t kLongestName = 30;

  explicit CommandTable(std::vector<Command> commands);
  CommandTable(const CommandTable&) = delete;
  CommandTable& operator=(const CommandTable&) = delete;

  // Byte for byte and case-sensitively; only names of the same length are compared.
  const Command* find(std::string_view name) const;

  const std::vector<Command>& commands() const { return commands_; }

 private:
  std::vector<Command> commands_;
  std::array<std::vector<const Command*>, kLongestName + 1> by_length_;
};

// The product's one table: the only place a command is registered.
const CommandTable& command_table();

}  // namespace orvane::shell

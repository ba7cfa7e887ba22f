#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::shell {

struct RunOptions {
  // Lets WebKitWebDriver drive the main web view, and turns on the test-only commands.
  bool automation = false;
  // With automation only: every item the opener opens goes to this program instead of the
  // desktop's handlers.
  std::optional<std::filesystem::path> test_opener;
  // The program's own arguments, for restarting it as it was started.
  std::vector<std::string> arguments;
};

RunOptions parse_run_options(int argc, char** argv);

// Brings the program up and runs the main loop until the last window has closed; answers the
// process's exit code.
int run(const RunOptions& options);

}  // namespace orvane::shell

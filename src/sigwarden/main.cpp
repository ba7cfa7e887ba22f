/*
 * Runs the check on the command-line arguments and turns a failure into an error line and status
 * 1.
 */
#include <cstdio>
#include <span>

#include "sigwarden/file_contents.hpp"
#include "sigwarden/sigwarden.hpp"

int main(int argc, char** argv) {
  orvane::sigwarden::report_mapped_file_faults();
  // Stays empty when argc is 0.
  const std::span<const char* const> args(argv + 1, argc > 0 ? argc - 1 : 0);
  if (const auto result = orvane::sigwarden::run_sigwarden(args); !result) {
    std::fprintf(stderr, "Error: %s\n", result.error().c_str());
    return 1;
  }
  return 0;
}

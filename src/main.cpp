/*
 * Parses the command line and returns the shell run's result.
 */
#include "shell/run.hpp"

int main(int argc, char** argv) {
  return orvane::shell::run(orvane::shell::parse_run_options(argc, argv));
}

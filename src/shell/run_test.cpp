/*
 * Checks that parse_run_options accepts the test opener only along with --automation and keeps the
 * arguments for a restart.
 */
#include "shell/run.hpp"

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

RunOptions parse(std::vector<std::string> args) {
  // Index 0 stands for the program's name, which the parser skips.
  args.insert(args.begin(), "orvane");
  std::vector<char*> argv;
  // The pointers refer into args, which must not change from here on.
  for (auto& arg : args) argv.push_back(arg.data());
  return parse_run_options(static_cast<int>(argv.size()), argv.data());
}

TEST(RunOptionsTest, AutomationAndTheTestOpenerOnlyTogether) {
  EXPECT_FALSE(parse({}).automation);
  const auto driven = parse({"--automation", "--test-opener=/tmp/opener"});
  EXPECT_TRUE(driven.automation);
  EXPECT_EQ(driven.test_opener, std::filesystem::path("/tmp/opener"));
  EXPECT_EQ(driven.arguments,
            (std::vector<std::string>{"--automation", "--test-opener=/tmp/opener"}));
  const auto plain = parse({"--test-opener=/tmp/opener"});
  EXPECT_FALSE(plain.automation);
  EXPECT_FALSE(plain.test_opener);
}

}  // namespace
}  // namespace orvane::shell

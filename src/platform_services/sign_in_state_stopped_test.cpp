// Run with the keyring daemon stopped (see CMakeLists.txt): its bus name is owned, so every call
// to it waits for an answer that never comes. Each sign-in and pairing command must still answer
// its failure within its deadline, and other commands must be answered meanwhile.

#include <gtest/gtest.h>

#include <chrono>

#include "platform_services/testing/command_test_support.hpp"

namespace orvane::platform_services {
namespace {

using common::Json;

TEST(SignInStateStopped, CommandsFailWithinTheirDeadlineAndOthersAreAnsweredMeanwhile) {
  testing::ScratchFolder scratch;
  shell::App app(testing::scratch_folders(scratch), {.async = 1, .blocking = 6});
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {"load_native_auth_state", "{}", "Secure native auth storage unavailable: "},
      {"save_native_auth_state", R"({"value":"v"})", "Secure native auth storage unavailable: "},
      {"clear_native_auth_state", "{}", "Secure native auth storage unavailable: "},
      {"load_device_pairing_state", "{}", "Secure pairing storage unavailable: "},
      {"save_device_pairing_state", R"({"state":{"deviceId":"d","deviceSecret":"s"}})",
       "Secure pairing storage unavailable: "},
  };
  std::vector<std::future<shell::InvokeAnswer>> pending;
  for (const auto& c : cases) pending.push_back(testing::send_command(app, c.command, c.args));

  // Answered while every store command still waits on the daemon.
  EXPECT_EQ(testing::call_command(app, "greet", R"({"name":"x"})"),
            shell::InvokeAnswer(Json("Hello, x! You've been greeted from Orvane TV.")));
  for (auto& answer : pending) {
    EXPECT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  }

  // Well before D-Bus's own 25 s time-out of each call.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    ASSERT_EQ(pending[i].wait_for(std::chrono::seconds(15)), std::future_status::ready)
        << cases[i].command;
    const auto answer = pending[i].get();
    ASSERT_FALSE(answer.has_value()) << cases[i].command;
    const auto error = answer.error().get<std::string>();
    EXPECT_TRUE(error.starts_with(cases[i].error)) << cases[i].command << ": " << error;
    EXPECT_NE(error.find("did not answer within 5 s"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace orvane::platform_services

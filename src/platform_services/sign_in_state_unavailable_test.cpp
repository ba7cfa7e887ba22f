// Run with the keyring locked and with no session bus at all (see CMakeLists.txt): every
// sign-in and pairing command must say the store is unavailable, and write nothing else.

#include <gtest/gtest.h>

#include "platform_services/testing/command_test_support.hpp"

namespace orvane::platform_services {
namespace {

namespace fs = std::filesystem;

TEST(SignInStateUnavailable, EveryCommandAnswersThatTheStoreCannotBeUsed) {
  testing::ScratchFolder scratch;
  shell::App app(testing::scratch_folders(scratch), {.async = 1, .blocking = 1});
  const fs::path file = scratch.path() / "config" / "device-pairing.json";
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
      {"save_device_pairing_state", R"({"state":{"deviceId":"d"}})",
       "Secure pairing storage unavailable: "},
  };
  for (const auto& c : cases) {
    const auto answer = testing::call_command(app, c.command, c.args);
    ASSERT_FALSE(answer.has_value()) << c.command;
    const auto error = answer.error().get<std::string>();
    EXPECT_TRUE(error.starts_with(c.error)) << c.command << ": " << error;
    EXPECT_GT(error.size(), std::string_view(c.error).size()) << "no reason given";
    // The secrets go first: a store that cannot be used leaves the file unwritten.
    EXPECT_FALSE(fs::exists(file)) << c.command;
  }

  // A pairing file with the id alone still needs the store for the secrets.
  testing::write_text_file(file, R"({"deviceId":"d"})");
  const auto answer = testing::call_command(app, "load_device_pairing_state", "{}");
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(
      answer.error().get<std::string>().starts_with("Secure pairing storage unavailable: "));
  std::cout << "reason given: " << answer.error().get<std::string>() << "\n";
}

}  // namespace
}  // namespace orvane::platform_services

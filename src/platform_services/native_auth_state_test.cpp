#include "platform_services/native_auth_state.hpp"

#include <gtest/gtest.h>

#include "platform_services/testing/command_test_support.hpp"

namespace orvane::platform_services {
namespace {

using common::Json;
using testing::call_command;
using testing::stored_credential;

class NativeAuthState : public ::testing::Test {
 protected:
  shell::InvokeAnswer load() { return call_command(app_, "load_native_auth_state", "{}"); }
  shell::InvokeAnswer save(const std::string& value) {
    return call_command(app_, "save_native_auth_state", Json{{"value", value}}.dump());
  }
  shell::InvokeAnswer clear() { return call_command(app_, "clear_native_auth_state", "{}"); }

  testing::ScratchFolder scratch_;
  shell::App app_{testing::scratch_folders(scratch_), {.async = 1, .blocking = 1}};
};

const shell::InvokeAnswer kNull = Json(nullptr);

TEST_F(NativeAuthState, SavesLoadsAndClearsItsOneEntry) {
  EXPECT_EQ(load(), kNull);
  EXPECT_EQ(clear(), kNull);

  const std::string state = R"({"token":"t-1","record":{"id":"u1"}})";
  EXPECT_EQ(save(state), kNull);
  EXPECT_EQ(load(), shell::InvokeAnswer(Json(state)));
  // The stored form other runs and builds read back: account, service and target name.
  EXPECT_EQ(stored_credential("native_auth"), state);

  EXPECT_EQ(save("replaced"), kNull);
  EXPECT_EQ(load(), shell::InvokeAnswer(Json("replaced")));
  EXPECT_EQ(clear(), kNull);
  EXPECT_EQ(load(), kNull);
  EXPECT_EQ(stored_credential("native_auth"), std::nullopt);
  EXPECT_EQ(clear(), kNull);
}

TEST_F(NativeAuthState, HoldsAtMost1280Utf16CodeUnits) {
  std::string smileys;
  for (int i = 0; i < 640; ++i) smileys += "\xF0\x9F\x98\x80";  // two code units each
  for (const std::string& fits : {std::string(1280, 'a'), smileys}) {
    EXPECT_EQ(save(fits), kNull);
    EXPECT_EQ(load(), shell::InvokeAnswer(Json(fits)));
  }
  for (const std::string& too_long : {std::string(1281, 'a'), smileys + "a"}) {
    const auto answer = save(too_long);
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().get<std::string>().starts_with("Failed to save native auth state: "))
        << answer.error();
    EXPECT_EQ(load(), shell::InvokeAnswer(Json(smileys)));  // the old entry stays
  }
}

TEST_F(NativeAuthState, ASecretThatIsNotUtf8IsAReadFailure) {
  testing::store_raw_credential("native_auth", "\xFF\xFE");
  const auto answer = load();
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(answer.error().get<std::string>().starts_with("Failed to load native auth state: "))
      << answer.error();
}

TEST_F(NativeAuthState, SavingNeedsAText) {
  EXPECT_EQ(call_command(app_, "save_native_auth_state", "{}"),
            std::unexpected(Json("invalid args `value` for command `save_native_auth_state`: "
                                 "command save_native_auth_state missing required key value")));
  EXPECT_EQ(call_command(app_, "save_native_auth_state", R"({"value":null})"),
            std::unexpected(Json("invalid args `value` for command `save_native_auth_state`: "
                                 "invalid type: null, expected a string")));
}

}  // namespace
}  // namespace orvane::platform_services

#include "platform_services/device_pairing.hpp"

#include <gtest/gtest.h>

#include "platform_services/testing/command_test_support.hpp"

namespace orvane::platform_services {
namespace {

namespace fs = std::filesystem;
using common::Json;
using testing::call_command;
using testing::read_text_file;
using testing::stored_credential;
using testing::write_text_file;

class DevicePairing : public ::testing::Test {
 protected:
  // The answer as the page receives it, as JSON text.
  std::string load() {
    const auto answer = call_command(app_, "load_device_pairing_state", "{}");
    return answer ? answer->dump() : "error " + answer.error().get<std::string>();
  }
  std::string save(std::string_view state) {
    const auto answer =
        call_command(app_, "save_device_pairing_state", R"({"state":)" + std::string(state) + "}");
    return answer ? answer->dump() : "error " + answer.error().get<std::string>();
  }

  testing::ScratchFolder scratch_;
  shell::App app_{testing::scratch_folders(scratch_), {.async = 1, .blocking = 1}};
  fs::path file_ = scratch_.path() / "config" / "device-pairing.json";
};

TEST_F(DevicePairing, WithNothingStoredAnswersThreeNulls) {
  EXPECT_EQ(load(), R"({"deviceId":null,"registrationSecret":null,"deviceSecret":null})");
  EXPECT_TRUE(fs::is_directory(file_.parent_path()));
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(DevicePairing, SavesTheIdToTheFileAndTheSecretsToTheStore) {
  // Extra keys are dropped.
  EXPECT_EQ(save(R"({"registrationSecret":"reg-1","paired":true})"), "null");
  EXPECT_EQ(read_text_file(file_), R"({"deviceId":null})");
  EXPECT_EQ(stored_credential("device_pairing"),
            R"({"registrationSecret":"reg-1","deviceSecret":null})");
  EXPECT_EQ(load(), R"({"deviceId":null,"registrationSecret":"reg-1","deviceSecret":null})");

  EXPECT_EQ(save(R"(["dev-1","reg-2","sec-2"])"), "null");
  EXPECT_EQ(load(), R"({"deviceId":"dev-1","registrationSecret":"reg-2","deviceSecret":"sec-2"})");

  // Both secrets none: the entry goes, the id stays; saving so again without an entry succeeds.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(save(R"({"deviceId":"dev-1","registrationSecret":null})"), "null");
    EXPECT_EQ(stored_credential("device_pairing"), std::nullopt);
    EXPECT_EQ(read_text_file(file_), R"({"deviceId":"dev-1"})");
  }
  EXPECT_EQ(load(), R"({"deviceId":"dev-1","registrationSecret":null,"deviceSecret":null})");
}

TEST_F(DevicePairing, MovesSecretsFoundInTheFileIntoTheStore) {
  ASSERT_EQ(save(R"({"deviceId":"old","registrationSecret":"old-reg","deviceSecret":"old-sec"})"),
            "null");
  // An older program kept the secrets in the file; they replace what the store holds.
  write_text_file(file_, R"({ "deviceId": "dev-1", "registrationSecret": "reg-1",
                              "deviceSecret": "sec-1", "note": 1 }
)");
  const std::string expected =
      R"({"deviceId":"dev-1","registrationSecret":"reg-1","deviceSecret":"sec-1"})";
  EXPECT_EQ(load(), expected);
  EXPECT_EQ(read_text_file(file_), R"({"deviceId":"dev-1"})");
  EXPECT_EQ(stored_credential("device_pairing"),
            R"({"registrationSecret":"reg-1","deviceSecret":"sec-1"})");
  EXPECT_EQ(load(), expected);

  write_text_file(file_, R"({"deviceId":null,"deviceSecret":"sec-3"})");
  EXPECT_EQ(load(), R"({"deviceId":null,"registrationSecret":null,"deviceSecret":"sec-3"})");
  EXPECT_EQ(read_text_file(file_), R"({"deviceId":null})");
}

TEST_F(DevicePairing, RefusesStateItCannotReadAndLeavesItAsItWas) {
  ASSERT_EQ(save(R"({"deviceId":"dev-1","deviceSecret":"sec-1"})"), "null");
  const auto stored = stored_credential("device_pairing");
  struct Case {
    std::string file;
    std::string error;
  };
  const Case cases[] = {
      {"{not json", "error Failed to parse device pairing state: "},
      {R"({"deviceId":"a"} x)", "error Failed to parse device pairing state: "},
      {R"({"deviceId":"a","deviceId":"b","deviceSecret":"s"})",
       "error Failed to parse device pairing state: duplicate field `deviceId`"},
      {R"({"deviceId":7,"deviceSecret":"s"})",
       "error Failed to parse device pairing state: invalid type: integer `7`, expected a string"},
      {"{\"deviceId\":\"\xFF\"}", "error Failed to read device pairing state: "},
  };
  for (const auto& c : cases) {
    write_text_file(file_, c.file);
    EXPECT_TRUE(load().starts_with(c.error)) << c.file << " -> " << load();
    EXPECT_EQ(read_text_file(file_), c.file);
    EXPECT_EQ(stored_credential("device_pairing"), stored);
  }
  fs::remove(file_);
  fs::create_directory(file_);
  EXPECT_TRUE(load().starts_with("error Failed to read device pairing state: ")) << load();
  fs::remove(file_);

  for (const std::string secrets : {"not json", R"({"deviceSecret":5})", R"("text")"}) {
    testing::store_raw_credential("device_pairing", secrets);
    EXPECT_TRUE(load().starts_with("error Failed to parse secure pairing state: "))
        << secrets << " -> " << load();
  }
}

TEST_F(DevicePairing, SavingNeedsAStateRecord) {
  EXPECT_EQ(call_command(app_, "save_device_pairing_state", "{}"),
            std::unexpected(Json("invalid args `state` for command `save_device_pairing_state`: "
                                 "command save_device_pairing_state missing required key state")));
  EXPECT_EQ(save(R"("dev-1")"),
            "error invalid args `state` for command `save_device_pairing_state`: invalid type: "
            "string \"dev-1\", expected struct DevicePairingState");
  EXPECT_FALSE(fs::exists(file_));
}

}  // namespace
}  // namespace orvane::platform_services

#include "platform_services/open_in_vlc.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform_services/testing/command_test_support.hpp"
#include "platform_services/vlc_executable.hpp"

namespace orvane::platform_services {
namespace {

namespace fs = std::filesystem;
using common::Json;
using testing::call_command;

Json vlc_error(std::string_view code) { return Json{{"code", code}, {"message", code}}; }

// VLC itself is the external program being opened; a small script stands in for it under the
// name the search looks for, on a PATH of the test's own, and writes down what it was given.
class OpenInVlc : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const fs::path& place : vlc_system_places()) {
      if (fs::exists(place)) GTEST_SKIP() << "a real VLC is installed at " << place;
    }
    setenv("PATH", (scratch_.path() / "bin").c_str(), 1);
    setenv("HOME", scratch_.path().c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    testing::write_text_file(downloads_ / "film.mp4", "film");
    testing::write_text_file(downloads_ / "show/e1.mkv", "episode");
    testing::write_text_file(scratch_.path() / "outside.mp4", "not a download");
    fs::create_symlink(scratch_.path() / "outside.mp4", downloads_ / "link.mp4");
  }

  void install_stand_in() {
    testing::write_text_file(player_,
                             "#!/bin/sh\n"
                             "printf '%s\\n' \"$#\" \"$@\" > \"$0.args.tmp\"\n"
                             "/bin/mv \"$0.args.tmp\" \"$0.args\"\n");
    fs::permissions(player_, fs::perms::owner_all);
  }

  // What the stand-in was started with, once it has run (the command does not wait for it).
  std::string arguments_seen() {
    const fs::path seen = player_.string() + ".args";
    for (int i = 0; i < 1000 && !fs::exists(seen); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string text = testing::read_text_file(seen);
    fs::remove(seen);
    return text;
  }

  shell::InvokeAnswer open(const std::string& target, bool local) {
    return call_command(app_, "open_in_vlc", Json{{"target", target}, {"local", local}}.dump());
  }

  testing::ScratchFolder scratch_;
  shell::App app_{testing::scratch_folders(scratch_), {.async = 1, .blocking = 1}};
  fs::path downloads_ = scratch_.path() / "data" / "downloads";
  fs::path player_ = scratch_.path() / "bin" / "vlc";
};

TEST_F(OpenInVlc, StartsThePlayerWithTheTargetExactlyAsGiven) {
  install_stand_in();
  const std::pair<std::string, bool> targets[] = {
      {(downloads_ / "show/../film.mp4").string(), true},
      {(downloads_ / "show/e1.mkv").string(), true},
      {"HTTPS://Media.Example/live/1.m3u8", false},
      {"http://user:secret@media.example/film.mkv", false},
  };
  for (const auto& [target, local] : targets) {
    EXPECT_EQ(open(target, local), shell::InvokeAnswer(Json(nullptr))) << target;
    EXPECT_EQ(arguments_seen(), "1\n" + target + "\n");
  }
}

TEST_F(OpenInVlc, RefusesTargetsOutsideTheDownloadsOrNotHttp) {
  install_stand_in();
  const std::pair<std::string, bool> targets[] = {
      {(downloads_ / "../outside.mp4").string(), true},
      {(downloads_ / "link.mp4").string(), true},
      {downloads_.string(), true},
      {(downloads_ / "show").string(), true},
      {(downloads_ / "missing.mp4").string(), true},
      {"https://media.example/film.mp4", true},
      {(downloads_ / "film.mp4").string(), false},
      {"ftp://media.example/film.mp4", false},
      {"file:///etc/passwd", false},
      {"rtsp://media.example/live", false},
      {"mailto:someone@media.example", false},
      {"not a url", false},
  };
  for (const auto& [target, local] : targets) {
    const auto answer = open(target, local);
    ASSERT_FALSE(answer.has_value()) << target;
    EXPECT_EQ(answer.error().dump(), R"({"code":"invalid_target","message":"invalid_target"})")
        << target;
  }
  EXPECT_FALSE(fs::exists(player_.string() + ".args"));

  // Without a downloads folder no local target is allowed; without a data folder, none at all.
  fs::remove_all(downloads_);
  EXPECT_EQ(open((scratch_.path() / "outside.mp4").string(), true),
            std::unexpected(vlc_error("invalid_target")));
  shell::App no_data(
      {scratch_.path() / "config", std::unexpected("no home folder"), scratch_.path() / "cache"});
  EXPECT_EQ(
      call_command(no_data, "open_in_vlc", R"({"target":"https://media.example/","local":false})"),
      std::unexpected(vlc_error("invalid_target")));
}

TEST_F(OpenInVlc, AnswersWhetherThePlayerWasFoundAndStarted) {
  EXPECT_EQ(open("https://media.example/film.mp4", false),
            std::unexpected(vlc_error("vlc_not_installed")));
  // The target is judged before the player is looked for.
  EXPECT_EQ(open("ftp://media.example/film.mp4", false),
            std::unexpected(vlc_error("invalid_target")));
  install_stand_in();
  fs::permissions(player_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(open("https://media.example/film.mp4", false),
            std::unexpected(vlc_error("launch_failed")));
}

TEST_F(OpenInVlc, NeedsBothArguments) {
  EXPECT_EQ(call_command(app_, "open_in_vlc", R"({"target":"https://media.example/"})"),
            std::unexpected(Json("invalid args `local` for command `open_in_vlc`: command "
                                 "open_in_vlc missing required key local")));
  EXPECT_EQ(
      call_command(app_, "open_in_vlc", R"({"target":"https://media.example/","local":"no"})"),
      std::unexpected(Json("invalid args `local` for command `open_in_vlc`: invalid type: "
                           "string \"no\", expected a boolean")));
}

}  // namespace
}  // namespace orvane::platform_services

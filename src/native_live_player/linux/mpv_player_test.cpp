/*
 * Runs the libmpv binding against loadable libraries and the clips from test_media, with no video
 * output so that no display is needed. The playback tests get a player from headless_player, send
 * it commands, and poll with drain_until, since statuses come out only when events are drained.
 * Scratch folders sit under one folder per process, which keeps test runs going on at the same
 * time apart.
 */
#include "native_live_player/linux/mpv_player.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "native_live_player/linux/test_media.hpp"

namespace orvane::native_live_player {
namespace {

// The test process's own folder, removed as the process ends.
const std::filesystem::path& process_folder() {
  // The static is built on the first call and destroyed at normal process exit, after the tests
  // have run. It only works out the path; fresh_folder creates the directories.
  static const struct Held {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("orvane-mpv-" + std::to_string(getpid()));
    ~Held() {
      // With an error code, remove_all reports file system errors instead of throwing; an
      // exception leaving this destructor would terminate the process.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } held;
  return held.path;
}

// Deletes whatever an earlier call left under the same name, so two folders needed at the same
// time must have different names.
std::filesystem::path fresh_folder(const char* name) {
  auto folder = process_folder() / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::unique_ptr<MpvPlayer> headless_player() {
  // The folder is empty, which makes create_mpv_player fall back to the system's library. Token 7
  // is the one TurnsEventsIntoStatuses expects on its first status.
  auto player = create_mpv_player(fresh_folder("system"), 7, MpvVideoOutput::none);
  EXPECT_TRUE(player) << player.error();
  return std::move(*player);
}

// Drains the player until `done` holds for the statuses so far; gives up after 20 s.
std::vector<PlayerStatus> drain_until(MpvPlayer& player,
                                      const std::function<bool(const std::vector<PlayerStatus>&)>& done) {
  std::vector<PlayerStatus> statuses;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // A timeout is not reported: the statuses collected so far come back either way, so callers
  // check for the one they waited for.
  while (!done(statuses) && std::chrono::steady_clock::now() < give_up) {
    player.drain_events(statuses);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return statuses;
}

bool has(const std::vector<PlayerStatus>& statuses, PlayerStatusCode code) {
  for (const auto& status : statuses) {
    if (status.code == code) return true;
  }
  return false;
}

TEST(MpvPlayer, RefusesLibrariesThatAreNotLibmpv) {
  const auto broken = fresh_folder("broken");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // player tries to load the file.
  std::ofstream(broken / kMpvLibraryName) << "not a library";
  auto player = create_mpv_player(broken, 1, MpvVideoOutput::none);
  ASSERT_FALSE(player);
  EXPECT_EQ(player.error(), "bundled libmpv could not be loaded");

  const auto other = fresh_folder("other");
  // zlib is a genuine shared library without the mpv entry points, so the failure comes at symbol
  // lookup rather than at loading, with a different error text. The case needs libz at this path.
  std::filesystem::create_symlink("/lib/x86_64-linux-gnu/libz.so.1", other / kMpvLibraryName);
  player = create_mpv_player(other, 1, MpvVideoOutput::none);
  ASSERT_FALSE(player);
  EXPECT_EQ(player.error(), "bundled libmpv is missing a required API");
}

TEST(MpvPlayer, ParsesTheTrackCountStrictly) {
  // The long run of nines does not fit a 64-bit size and must give 0, not a wrapped or saturated
  // number. "012" is read as decimal 12, not as octal 10.
  const std::pair<std::optional<std::string>, std::size_t> cases[] = {
      {"2", 2},  {"+2", 2}, {"2x", 0}, {"+", 0}, {"-1", 0}, {"", 0},
      {std::nullopt, 0}, {"99999999999999999999999", 0}, {"012", 12},
  };
  for (const auto& [text, count] : cases) {
    EXPECT_EQ(parse_mpv_track_count(text), count) << text.value_or("(none)");
  }
}

TEST(MpvPlayer, ListsAudioAndTextTracksWithTheirLabels) {
  auto player = headless_player();
  ASSERT_TRUE(player->run_command({"loadfile", testing::test_media().mkv.string(), "replace"}));
  // loadfile returns before the file is open, so the track list is read only once the first frame
  // has been reported.
  const auto statuses = drain_until(*player, [](const auto& s) {
    return has(s, PlayerStatusCode::first_frame);
  });
  ASSERT_TRUE(has(statuses, PlayerStatusCode::first_frame));

  const auto tracks = player->read_tracks();
  ASSERT_EQ(tracks.size(), 3u);  // the video track is never listed
  EXPECT_EQ(tracks[0].kind, TrackKind::audio);
  EXPECT_EQ(tracks[0].id, "1");
  EXPECT_EQ(tracks[0].label, "Main");
  EXPECT_EQ(tracks[0].language, "eng");
  EXPECT_TRUE(tracks[0].selected);
  // The second audio track has a language but no title, so its label falls back to the language.
  EXPECT_EQ(tracks[1].label, "ger");
  EXPECT_FALSE(tracks[1].selected);
  EXPECT_EQ(tracks[2].kind, TrackKind::text);
  EXPECT_EQ(tracks[2].label, "subrip");  // no title, no language: the codec
  EXPECT_FALSE(tracks[2].language);

  EXPECT_TRUE(player->select_track(TrackKind::audio, "2"));
  EXPECT_EQ(player->get_property("aid"), "2");
  EXPECT_TRUE(player->select_track(TrackKind::text, std::nullopt));
  EXPECT_EQ(player->get_property("sid"), "no");
  // The explicit length keeps the NUL inside the string. Passed on as a C string it would end
  // there and select track 1, so it has to be refused.
  EXPECT_FALSE(player->select_track(TrackKind::audio, std::string("1\0", 2)));
  EXPECT_FALSE(player->get_property("no-such-property"));
}

TEST(MpvPlayer, TurnsEventsIntoStatuses) {
  auto player = headless_player();
  ASSERT_TRUE(player->run_command({"loadfile", testing::test_media().ts.string(), "replace"}));
  auto statuses = drain_until(*player, [](const auto& s) { return has(s, PlayerStatusCode::ended); });
  // Other statuses may come between the first frame and the end, so the first three are checked by
  // position and the end by being last.
  ASSERT_GE(statuses.size(), 4u);
  EXPECT_EQ(statuses[0].code, PlayerStatusCode::buffering_started);
  EXPECT_EQ(statuses[0].token, 7u);
  EXPECT_EQ(statuses[1].code, PlayerStatusCode::playback_restarted);
  EXPECT_EQ(statuses[2].code, PlayerStatusCode::first_frame);
  EXPECT_EQ(statuses.back().code, PlayerStatusCode::ended);

  // A replacing load and a stop end the file with reason "stop": no status for that end.
  player->set_status_token(8);
  ASSERT_TRUE(player->run_command({"loadfile", testing::test_media().ts.string(), "replace"}));
  statuses = drain_until(*player, [](const auto& s) { return has(s, PlayerStatusCode::first_frame); });
  ASSERT_TRUE(player->run_command({"stop"}));
  ASSERT_TRUE(player->run_command({"loadfile", "/no/such/file.ts", "replace"}));
  // This assignment drops the statuses gathered up to the first frame. The loop below therefore
  // covers the stop and the failed load, where an "ended" would mean that the stop had been
  // reported.
  statuses = drain_until(*player, [](const auto& s) { return has(s, PlayerStatusCode::failed); });
  for (const auto& status : statuses) {
    EXPECT_EQ(status.token, 8u);
    EXPECT_NE(status.code, PlayerStatusCode::ended);
  }
  EXPECT_EQ(statuses.back().code, PlayerStatusCode::failed);

  // An argument with a NUL inside gets an error text of its own, distinct from the one for a
  // command that libmpv itself turns down.
  EXPECT_EQ(player->run_command({"loadfile", std::string("a\0b", 3)}).error(),
            "libmpv command is invalid");
  EXPECT_EQ(player->run_command({"no-such-command"}).error(), "libmpv rejected a playback command");
}

}  // namespace
}  // namespace orvane::native_live_player

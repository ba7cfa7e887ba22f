/*
 * Runs the store's rules against a real database file, from JSON body to JSON answer. body() and
 * episode_state() build what a client sends, the fixture's apply() parses it and hands it to a
 * store, and snapshot() shows what was kept. A store is built for each call, so state carries over
 * between calls only through the database. Unless told otherwise, calls act for the first account
 * at a fixed server time of 12:00, two hours after the default play.
 */
#include "watch_history_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "accounts.hpp"
#include "clock.hpp"
#include "migrations.hpp"

namespace orvane::backend {
namespace {

using nlohmann::json;

// Dereferences without a check, so the text must be a readable time.
std::chrono::system_clock::time_point at(std::string_view text) { return *parse_iso_time(text); }

// A mutation body as the front end sends it: a film record unless `overrides` says otherwise.
json body(const std::string& operation, const std::string& id,
          const json& overrides = json::object()) {
  // Generation 1 is where a new account starts. The sequence is 1 by default, so a second mutation
  // of the same key needs another session, a higher sequence or a newer known revision, or it is
  // refused as stale_sequence.
  json out = {{"mutation_id", id},   {"operation", operation}, {"generation", 1},
              {"known_revision", 0}, {"session_id", "s1"},     {"client_sequence", 1}};
  // A clear covers the whole history, so its body has no key and no record.
  if (operation != "clear") {
    out.update({{"playlist_id", "p1"},
                {"type", "vod"},
                {"item_id", "42"},
                {"title", "Film"},
                {"thumbnail", ""},
                {"child_id", ""},
                {"child_title", ""},
                {"season", nullptr},
                {"episode", nullptr},
                {"position_seconds", 600},
                {"duration_seconds", 5400},
                {"status", "in_progress"},
                {"completed_at", nullptr},
                {"last_played_at", "2026-12-31T10:00:00.000Z"}});
  }
  // Applied last so that overrides win. The merge is shallow: an overriding episode_state replaces
  // the whole object.
  out.update(overrides);
  return out;
}

// The play time is separate from the record's, so a test can make the two disagree.
json episode_state(const std::string& id, const std::string& played, int position) {
  return {{"episode_id", id},
          {"title", "Episode " + id},
          {"thumbnail", ""},
          {"season", 1},
          {"episode", 2},
          {"status", "in_progress"},
          {"completed_at", nullptr},
          {"position_seconds", position},
          {"duration_seconds", 2400},
          {"last_played_at", played}};
}

// Gives each test its own database with two accounts. The directory name holds the process id and
// the test name, so tests running side by side do not share a file.
class WatchHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("orvane-watch-history-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left behind.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    auto db = Database::open(dir_ / "db.sqlite");
    ASSERT_TRUE(db.has_value()) << db.error();
    db_ = std::move(*db);
    // The tables must exist before the accounts are created, and the history tables refer to
    // users(id), so the accounts come before any mutation.
    ASSERT_TRUE(migrate(*db_).has_value());
    auto now = std::chrono::system_clock::now();
    ann_ = create_account(*db_, "ann@example.com", "hash", false, now)->id;
    ben_ = create_account(*db_, "ben@example.com", "hash", false, now)->id;
  }

  void TearDown() override {
    // Closes the database before its directory is deleted.
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  // `now` is the server's time and ends up in tombstones and cleared_at; the play times come from
  // the body. An empty `user` means the first account.
  json apply(const json& mutation, std::string_view now = "2026-12-31T12:00:00.000Z",
             const std::string& user = "") {
    auto parsed = parse_history_mutation(mutation);
    EXPECT_TRUE(parsed.has_value()) << mutation;
    // EXPECT_TRUE does not stop the function, so this return keeps a failed parse from being
    // dereferenced below.
    if (!parsed) return {};
    auto answer =
        WatchHistoryStore(*db_, limits_, user.empty() ? ann_ : user).apply(*parsed, at(now));
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(json());
  }

  json snapshot(const std::string& user = "") {
    return WatchHistoryStore(*db_, limits_, user.empty() ? ann_ : user).snapshot().value();
  }

  std::filesystem::path dir_;
  std::unique_ptr<Database> db_;
  // The store holds this by reference, so a test can lower a limit before its first mutation.
  WatchHistoryLimits limits_;
  std::string ann_, ben_;
};

// The first upsert takes revision 1 and the second revision 2. The second comes from another
// session because both carry sequence 1.
TEST_F(WatchHistory, TheSameMutationTwiceGetsTheSameAnswer) {
  json first = apply(body("upsert", "m1"));
  EXPECT_EQ(first["accepted"], true);
  EXPECT_EQ(first["record"]["revision"], 1);
  apply(body(
      "upsert", "m2",
      {{"session_id", "s2"}, {"title", "Later"}, {"last_played_at", "2026-12-31T11:00:00.000Z"}}));
  // Sent again after the record moved on (its answer was lost): the first answer, nothing applied.
  EXPECT_EQ(apply(body("upsert", "m1", {{"title", "Changed body"}})), first);
  auto records = snapshot()["records"];
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["title"], "Later");
  EXPECT_EQ(records[0]["revision"], 2);
}

TEST_F(WatchHistory, AnOvertakenSequenceIsDroppedButRestartedCountersAreTaken) {
  json newer = apply(body("upsert", "m2", {{"client_sequence", 2}, {"position_seconds", 900}}));
  ASSERT_EQ(newer["accepted"], true);
  std::int64_t revision = newer["record"]["revision"];

  // Played later than the stored record, at 10:30 against 10:00, yet refused: the sequence is
  // checked before play times are compared. Sequence 2 was noted at revision 1, and this client
  // still knows revision 0.
  json late = apply(body("upsert", "m1",
                         {{"client_sequence", 1},
                          {"position_seconds", 300},
                          {"last_played_at", "2026-12-31T10:30:00.000Z"}}));
  EXPECT_EQ(late["accepted"], false);
  EXPECT_EQ(late["reason"], "stale_sequence");
  EXPECT_EQ(late["record"]["position_seconds"], 900);

  // The device's local state was cleared (a sign-out) and its counters began again at 1; it has
  // since seen the server's revision, so it cannot be behind the mutation that made it.
  json restarted = apply(body("upsert", "m3",
                              {{"client_sequence", 1},
                               {"known_revision", revision},
                               {"position_seconds", 1200},
                               {"last_played_at", "2026-12-31T11:00:00.000Z"}}));
  EXPECT_EQ(restarted["accepted"], true);
  EXPECT_EQ(restarted["record"]["position_seconds"], 1200);
}

// One upsert writes the record at revision 1 and its episode at 2. The sequence is noted with the
// record's revision, so a client that knows 1 is up to date; noting the account's counter of 2
// would refuse it.
TEST_F(WatchHistory, ARestartedDeviceKnowsTheRecordsRevisionNotTheEpisodes) {
  json first = apply(body("upsert", "m1",
                          {{"type", "series"},
                           {"child_id", "e1"},
                           {"episode_state", episode_state("e1", "2026-12-31T10:00:00Z", 60)}}));
  std::int64_t record_revision = first["record"]["revision"];
  EXPECT_GT(first["episode"]["revision"].get<std::int64_t>(), record_revision);
  json restarted = apply(body("upsert", "m2",
                              {{"type", "series"},
                               {"known_revision", record_revision},
                               {"last_played_at", "2026-12-31T11:00:00.000Z"}}));
  EXPECT_EQ(restarted["accepted"], true);
}

TEST_F(WatchHistory, AMutationOfAnOlderGenerationIsRefusedWithTheServersRecord) {
  apply(body("upsert", "m1"));
  json cleared = apply(body("clear", "c1", {{"client_sequence", 1}}), "2026-12-31T12:30:00.000Z");
  // Compared as a whole, so the answer to a clear must hold neither a reason nor a record.
  EXPECT_EQ(cleared, json({{"generation", 2}, {"accepted", true}}));
  EXPECT_EQ(snapshot()["cleared_at"], "2026-12-31T12:30:00.000Z");

  // The play is half an hour after the clear, but its generation is still 1, and the generation is
  // checked before any time.
  json late = apply(
      body("upsert", "m2", {{"session_id", "s2"}, {"last_played_at", "2026-12-31T13:00:00.000Z"}}));
  EXPECT_EQ(late["accepted"], false);
  EXPECT_EQ(late["reason"], "stale_generation");
  EXPECT_EQ(late["generation"], 2);
  // The client tells by this time whether its play came after the clear.
  EXPECT_EQ(late["cleared_at"], "2026-12-31T12:30:00.000Z");
  EXPECT_TRUE(late["record"]["deleted_at"].is_string());

  // The refusal carries a record only if the server has one for the key, and item 7 was never
  // stored.
  json unknown_key = apply(body("remove", "m3", {{"item_id", "7"}, {"session_id", "s2"}}));
  EXPECT_EQ(unknown_key["accepted"], false);
  EXPECT_FALSE(unknown_key.contains("record"));
  // A second clear of the generation already cleared (another device's) changes nothing.
  EXPECT_EQ(apply(body("clear", "c2", {{"session_id", "s2"}}))["reason"], "stale_generation");
  EXPECT_EQ(snapshot()["generation"], 2);
}

TEST_F(WatchHistory, ClearLeavesTombstonesAndLaterPlaysOfTheNewGenerationWin) {
  apply(body(
      "upsert", "m1",
      {{"type", "series"}, {"episode_state", episode_state("e1", "2026-12-31T10:00:00Z", 60)}}));
  // Sequence 1 again is no conflict, because sequences are kept per key and this is another item.
  apply(body("upsert", "m2", {{"item_id", "43"}, {"client_sequence", 1}}));
  // Cleared offline at 10:30, played at 11:00, both reaching the server at 12:00: the play was
  // after the clear although its time is before the server's removal time.
  apply(body("clear", "c1"), "2026-12-31T12:00:00.000Z");
  json replay = apply(body("upsert", "m3",
                           {{"generation", 2},
                            {"client_sequence", 2},
                            {"last_played_at", "2026-12-31T11:00:00.000Z"}}),
                      "2026-12-31T12:00:00.000Z");
  EXPECT_EQ(replay["accepted"], true);
  EXPECT_TRUE(replay["record"]["deleted_at"].is_null());

  json state = snapshot();
  EXPECT_EQ(state["generation"], 2);
  ASSERT_EQ(state["records"].size(), 1u);
  EXPECT_EQ(state["records"][0]["item_id"], "42");
  EXPECT_EQ(state["records"][0]["type"], "vod");
  // The type is part of the key: series 42 and film 43 are the two tombstones, while film 42 is
  // the live record.
  ASSERT_EQ(state["tombstones"].size(), 2u);
  EXPECT_EQ(state["tombstones"][0]["deleted_at"], "2026-12-31T12:00:00.000Z");
  // A tombstone keeps its key but loses its content.
  EXPECT_TRUE(state["tombstones"][0]["title"].is_null());
  EXPECT_EQ(state["episodes"].size(), 0u);
  ASSERT_EQ(state["episode_tombstones"].size(), 1u);
  EXPECT_EQ(state["episode_tombstones"][0]["episode_id"], "e1");
}

// Both sessions draw on one counter, so each session's sequences rise and the play times alone
// decide.
TEST_F(WatchHistory, UpsertsFromTwoSessionsAreDecidedByTheirLastPlay) {
  int sequence = 0;
  auto from = [&](const char* session, const char* played, int position) {
    ++sequence;
    return body("upsert", "m" + std::to_string(sequence),
                {{"session_id", session},
                 {"client_sequence", sequence},
                 {"last_played_at", played},
                 {"position_seconds", position}});
  };
  EXPECT_EQ(apply(from("s1", "2026-12-31T10:00:00.000Z", 100))["accepted"], true);
  json older = apply(from("s2", "2026-12-31T09:00:00.000Z", 200));
  EXPECT_EQ(older["accepted"], false);
  EXPECT_EQ(older["reason"], "outdated");
  EXPECT_EQ(older["record"]["position_seconds"], 100);
  // The same play time as the stored record is enough: on a live entry a tie goes to the incoming
  // mutation.
  EXPECT_EQ(apply(from("s2", "2026-12-31T10:00:00.000Z", 300))["accepted"], true);
  // An offset is compared as the instant it names: 11:30+01:00 is before 10:45Z.
  EXPECT_EQ(apply(from("s1", "2026-12-31T10:45:00.000Z", 400))["accepted"], true);
  // 11:30+01:00 is 10:30Z, earlier than the stored 10:45Z, although its text sorts later.
  EXPECT_EQ(apply(from("s2", "2026-12-31T11:30:00+01:00", 500))["accepted"], false);
  EXPECT_EQ(snapshot()["records"][0]["position_seconds"], 400);
}

// The removal is at 12:00. A record play at 11:00 stays out and one at 13:00 brings the series
// back, but not the episodes removed with it.
TEST_F(WatchHistory, RemovingASeriesTombstonesItsEpisodesAndBeatsEarlierPlays) {
  apply(body("upsert", "m1",
             {{"type", "series"},
              {"child_id", "e1"},
              {"episode_state", episode_state("e1", "2026-12-31T10:00:00Z", 60)}}));
  apply(body("upsert", "m2",
             {{"type", "series"},
              {"client_sequence", 2},
              {"child_id", "e2"},
              {"last_played_at", "2026-12-31T10:10:00.000Z"},
              {"episode_state", episode_state("e2", "2026-12-31T10:10:00Z", 90)}}));
  json removed = apply(body("remove", "m3", {{"type", "series"}, {"client_sequence", 3}}),
                       "2026-12-31T12:00:00.000Z");
  EXPECT_EQ(removed["accepted"], true);
  EXPECT_EQ(removed["record"]["deleted_at"], "2026-12-31T12:00:00.000Z");
  ASSERT_EQ(removed["episodes"].size(), 2u);
  for (const auto& episode : removed["episodes"]) EXPECT_TRUE(episode["deleted_at"].is_string());

  // A play from before the removal, with an episode played after it: neither comes back.
  json earlier = apply(body("upsert", "m4",
                            {{"type", "series"},
                             {"session_id", "s2"},
                             {"last_played_at", "2026-12-31T11:00:00.000Z"},
                             {"episode_state", episode_state("e3", "2026-12-31T13:00:00Z", 30)}}));
  EXPECT_EQ(earlier["accepted"], false);
  EXPECT_TRUE(earlier["record"]["deleted_at"].is_string());
  // Sequence 2 follows a refused mutation of the same session. It is above any accepted one, as
  // this session has none for the key.
  json later = apply(body("upsert", "m5",
                          {{"type", "series"},
                           {"session_id", "s2"},
                           {"client_sequence", 2},
                           {"last_played_at", "2026-12-31T13:00:00.000Z"}}));
  EXPECT_EQ(later["accepted"], true);
  EXPECT_TRUE(later["record"]["deleted_at"].is_null());
  EXPECT_EQ(snapshot()["episodes"].size(), 0u);
}

// The first upsert is from another device and is the newer copy, so the reset has to work on the
// server's content. Its older play time does not block it, unlike an upsert's.
TEST_F(WatchHistory, ResetDropsTheProgressOfTheServersCopy) {
  apply(body("upsert", "m1",
             {{"session_id", "s2"},
              {"type", "series"},
              {"child_id", "e2"},
              {"position_seconds", 900},
              {"completed_at", nullptr},
              {"last_played_at", "2026-12-31T11:00:00.000Z"},
              {"episode_state", episode_state("e2", "2026-12-31T11:00:00Z", 900)}}));
  // This device's copy is older (episode 1); the newer episode stays, its progress goes.
  json reset = apply(body("reset", "m2",
                          {{"type", "series"},
                           {"child_id", "e1"},
                           {"position_seconds", nullptr},
                           {"episode_state", episode_state("e2", "2026-12-31T09:00:00Z", 0)}}));
  EXPECT_EQ(reset["accepted"], true);
  EXPECT_EQ(reset["record"]["child_id"], "e2");
  EXPECT_EQ(reset["record"]["last_played_at"], "2026-12-31T11:00:00.000Z");
  EXPECT_EQ(reset["record"]["status"], "in_progress");
  EXPECT_TRUE(reset["record"]["position_seconds"].is_null());
  EXPECT_TRUE(reset["record"]["duration_seconds"].is_null());
  EXPECT_TRUE(reset["episode"]["position_seconds"].is_null());
  // The time comes back as the text that was sent, without milliseconds, and not rewritten in the
  // server's format.
  EXPECT_EQ(reset["episode"]["last_played_at"], "2026-12-31T11:00:00Z");

  // Without a server copy the sent record is kept, without progress.
  json fresh = apply(body(
      "reset", "m3",
      {{"item_id", "77"}, {"status", "watched"}, {"completed_at", "2026-12-31T08:00:00.000Z"}}));
  EXPECT_EQ(fresh["record"]["status"], "in_progress");
  EXPECT_TRUE(fresh["record"]["completed_at"].is_null());
}

// The odd values are deliberate: a time with an offset, four decimals of a second, a season as
// text and an episode as a fraction. A conversion to one common type or format would show up here,
// as would an empty thumbnail turned into null.
TEST_F(WatchHistory, TimesAndValuesComeBackExactlyAsSent) {
  json sent = body("upsert", "m1",
                   {{"last_played_at", "2026-12-31T11:00:00+01:00"},
                    {"completed_at", "2026-12-31T09:59:00.1234Z"},
                    {"season", "3"},
                    {"episode", 4.5},
                    {"title", "Ünïcode ✓"},
                    {"thumbnail", ""},
                    {"status", nullptr}});
  json answer = apply(sent);
  json stored = snapshot()["records"][0];
  for (const char* field : {"last_played_at", "completed_at", "season", "episode", "title",
                            "thumbnail", "status", "position_seconds", "child_id"}) {
    EXPECT_EQ(answer["record"][field], sent[field]) << field;
    EXPECT_EQ(stored[field], sent[field]) << field;
  }
  // The request calls this field playlist_id, the stored record calls it playlist.
  EXPECT_EQ(stored["playlist"], "p1");
  EXPECT_EQ(stored["item_id"], "42");
}

// The base body is a film, so the case that only adds an episode_state pairs an episode with a
// type that has none. The last case is a series whose episode lacks its id.
TEST_F(WatchHistory, OnlyWhatCannotBeKeyedOrOrderedIsRefused) {
  int n = 0;
  for (const json& overrides :
       {json{{"last_played_at", "yesterday"}}, json{{"last_played_at", nullptr}},
        json{{"type", "live"}}, json{{"item_id", ""}}, json{{"item_id", std::string(513, '7')}},
        json{{"episode_state", episode_state("e1", "2026-12-31T10:00:00Z", 5)}},
        json{{"type", "series"}, {"episode_state", {{"title", "no id"}}}}}) {
    // The ids must differ, or each case after the first would just get the first one's kept
    // answer.
    json answer = apply(body("upsert", "m" + std::to_string(++n), overrides));
    EXPECT_EQ(answer["accepted"], false) << overrides;
    EXPECT_EQ(answer["reason"], "invalid_value") << overrides;
    EXPECT_TRUE(answer["message"].is_string()) << overrides;
  }
  EXPECT_EQ(snapshot()["records"].size(), 0u);
}

TEST_F(WatchHistory, OverlongContentIsCutOrLeftOutAndThePlayIsKept) {
  // "é" is two bytes: a cut at 2,048 bytes must not split the last one.
  const std::string long_title = "a" + [] {
    std::string s;
    for (int i = 0; i < 1100; ++i) s += "\xc3\xa9";
    return s;
  }();
  const std::string poster = "data:image/png;base64," + std::string(9000, 'A');
  struct Case {
    json sent;
    std::string field;
    json stored;
  };
  // The title is one byte followed by two-byte characters, so 2048 bytes would end inside one; the
  // cut falls back to 1 + 1023 * 2 = 2047. Display texts are shortened, while the other values
  // become null.
  for (const Case& c : std::vector<Case>{
           {{{"title", long_title}}, "title", long_title.substr(0, 2047)},
           {{{"child_title", std::string(3000, 'c')}}, "child_title", std::string(2048, 'c')},
           {{{"thumbnail", poster}}, "thumbnail", nullptr},
           {{{"status", json::object()}}, "status", nullptr},
           {{{"season", std::string(100, '1')}}, "season", nullptr},
       }) {
    json sent = c.sent;
    // The field name doubles as the item id. Each case thus writes a record of its own, and the
    // shared sequence 1 is not stale.
    sent["item_id"] = c.field;
    json answer = apply(body("upsert", "m-" + c.field, sent));
    EXPECT_EQ(answer["accepted"], true) << c.field;
    EXPECT_EQ(answer["record"][c.field], c.stored) << c.field;
    // The rest of the play must survive the field that was cut or left out.
    EXPECT_EQ(answer["record"]["position_seconds"], 600) << c.field;
  }
  // The same limits hold for the episode's own title and thumbnail.
  json episode = episode_state("e1", "2026-12-31T10:00:00Z", 60);
  episode["thumbnail"] = poster;
  episode["title"] = std::string(2100, 'e');
  json answer =
      apply(body("upsert", "m-episode", {{"type", "series"}, {"episode_state", episode}}));
  EXPECT_EQ(answer["accepted"], true);
  EXPECT_TRUE(answer["episode"]["thumbnail"].is_null());
  EXPECT_EQ(answer["episode"]["title"], std::string(2048, 'e'));
}

TEST_F(WatchHistory, AFullHistoryRetiresTheLeastRecentlyPlayed) {
  limits_.max_records = 2;
  limits_.max_episodes = 2;
  // The series was played first, but by an offset time that the text order would put last.
  apply(body("upsert", "m1",
             {{"type", "series"},
              {"item_id", "7"},
              {"last_played_at", "2026-12-31T12:30:00+05:00"},
              {"episode_state", episode_state("e1", "2026-12-31T07:30:00Z", 60)}}));
  apply(body("upsert", "m2", {{"item_id", "2"}, {"last_played_at", "2026-12-31T09:00:00Z"}}));
  // Two records fill the limit. The series was played at 12:30+05:00, which is 07:30Z, so it goes
  // before item 2 at 09:00Z and takes its episode along.
  json third = apply(body("upsert", "m3", {{"item_id", "3"}}));
  EXPECT_EQ(third["accepted"], true);
  EXPECT_EQ(third["record"]["item_id"], "3");

  json after = snapshot();
  std::vector<std::string> live;
  for (const json& record : after["records"]) live.push_back(record["item_id"]);
  EXPECT_EQ(live, (std::vector<std::string>{"2", "3"}));
  ASSERT_EQ(after["tombstones"].size(), 1u);
  EXPECT_EQ(after["tombstones"][0]["item_id"], "7");
  EXPECT_EQ(after["episodes"].size(), 0u);
  EXPECT_EQ(after["episode_tombstones"].size(), 1u);

  // Episodes have their own limit and go the same way.
  int sequence = 0;
  // Sequences rise because the three upserts share a session and a series key. The third episode
  // finds two live ones and retires "a", the one played at 10:00.
  for (auto [id, played] : {std::pair{"a", "2026-12-31T10:00:00Z"},
                            {"b", "2026-12-31T11:00:00Z"},
                            {"c", "2026-12-31T12:00:00Z"}}) {
    json answer = apply(body(std::string("upsert"), std::string("e-") + id,
                             {{"type", "series"},
                              {"item_id", "8"},
                              {"client_sequence", ++sequence},
                              {"last_played_at", played},
                              {"episode_state", episode_state(id, played, 60)}}));
    EXPECT_EQ(answer["accepted"], true) << id << answer;
  }
  std::vector<std::string> episodes;
  json later = snapshot();
  for (const json& e : later["episodes"]) episodes.push_back(e["episode_id"]);
  EXPECT_EQ(episodes, (std::vector<std::string>{"b", "c"}));
}

// The items were never in the history, yet each removal leaves a tombstone. With a limit of 2, the
// third removal pushes out the first one's.
TEST_F(WatchHistory, OldTombstonesGoFirst) {
  limits_.max_record_tombstones = 2;
  for (const char* item : {"1", "2", "3"}) {
    apply(body("remove", std::string("r") + item, {{"item_id", item}}));
  }
  json tombstones = snapshot()["tombstones"];
  ASSERT_EQ(tombstones.size(), 2u);
  EXPECT_EQ(tombstones[0]["item_id"], "2");
  EXPECT_EQ(tombstones[1]["item_id"], "3");
}

// The second account starts at revision 1 although the first has reached 2, and clearing it leaves
// the other account's generation and records alone.
TEST_F(WatchHistory, EachAccountHasItsOwnHistoryRevisionsAndMutationIds) {
  apply(body("upsert", "m1"));
  apply(body("upsert", "m2", {{"item_id", "43"}}));
  EXPECT_EQ(snapshot(ben_)["records"].size(), 0u);
  // The same mutation id from another account is that account's own mutation.
  json bens = apply(body("upsert", "m1", {{"title", "Ben's"}}), "2026-12-31T12:00:00.000Z", ben_);
  EXPECT_EQ(bens["accepted"], true);
  EXPECT_EQ(bens["record"]["revision"], 1);
  EXPECT_EQ(apply(body("clear", "c1"), "2026-12-31T12:00:00.000Z", ben_)["generation"], 2);
  json anns = snapshot();
  EXPECT_EQ(anns["generation"], 1);
  ASSERT_EQ(anns["records"].size(), 2u);
  EXPECT_EQ(anns["records"][0]["title"], "Film");
}

// The account starts at generation 1 and takes over 5 from the mutation. The next one still says 1
// and is refused, although no clear ever ran here.
TEST_F(WatchHistory, AGenerationAheadOfTheServerBecomesTheAccounts) {
  json answer = apply(body("upsert", "m1", {{"generation", 5}}));
  EXPECT_EQ(answer["accepted"], true);
  EXPECT_EQ(answer["generation"], 5);
  EXPECT_EQ(apply(body("upsert", "m2", {{"item_id", "9"}}))["reason"], "stale_generation");
}

}  // namespace
}  // namespace orvane::backend

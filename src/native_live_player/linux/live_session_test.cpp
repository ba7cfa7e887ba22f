// The attempt logic against the real libmpv (decoding only, no picture) and streams served by a
// local HTTP server. Only the surface is left out: the platform here records what it is asked.

#include "native_live_player/live_session.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "native_live_player/forwarding_live_player.hpp"
#include "native_live_player/linux/mpv_player.hpp"
#include "native_live_player/linux/test_media.hpp"
#include "native_live_player/live_action_queue.hpp"
#include "native_live_player/live_worker.hpp"
#include "net/testing/test_http_server.hpp"

namespace orvane::native_live_player {
namespace {

using net::testing::TestHttpServer;
using net::testing::TestReply;
using net::testing::TestRequest;

// A real player that keeps `live` at the number of players alive.
class CountedPlayer final : public ForwardingLivePlayer {
 public:
  // The count is kept by reference, so whatever holds the int must outlive the player. Here it is
  // a member of HeadlessPlatform, which the fixture destroys after the session that owns the
  // players.
  CountedPlayer(std::unique_ptr<LivePlayer> player, int& live)
      : ForwardingLivePlayer(std::move(player)), live_(live) {
    ++live_;
  }
  ~CountedPlayer() override { --live_; }

 private:
  int& live_;
};

// Only create_player does real work. The other methods count or store their calls, so a test can
// check which requests the session made and in what order.
class HeadlessPlatform final : public LivePlatform {
 public:
  std::expected<void, std::string> prepare_surface() override { return {}; }
  std::expected<void, std::string> present(const NativeLivePlaybackRequest& request,
                                           const std::optional<std::string>&) override {
    // Counted before the check, so a refused presentation counts as well. Asking for a preview
    // without bounds is how the tests make a presentation fail on purpose.
    ++presented;
    if (request.mode == NativeLiveSurfaceMode::preview && !request.bounds) {
      return std::unexpected(std::string("Windows native preview requires surface bounds"));
    }
    return {};
  }
  void update_controls(const NativeLivePlaybackRequest&, const std::optional<std::string>&,
                       const NativeLiveControlsState& controls) override {
    overlay_controls.push_back(Json(controls));
  }
  void hide() override { ++hidden; }
  std::expected<std::unique_ptr<LivePlayer>, std::string> create_player(
      std::uint64_t token) override {
    // This folder holds no bundled library, so the loader falls back to the system's libmpv by
    // name. With no video output the player uses mpv's null drivers for picture and sound, and
    // needs neither a display nor a sound device.
    auto player = create_mpv_player("/nonexistent", token, MpvVideoOutput::none);
    if (!player) return std::unexpected(std::move(player.error()));
    return std::make_unique<CountedPlayer>(std::move(*player), live_players);
  }
  // Reading the press clears it, so a press set by a test is reported to one call only.
  bool take_preview_press() override { return std::exchange(press, false); }
  void emit(std::string_view event, const Json& payload) override {
    events.emplace_back(std::string(event), payload);
  }

  // The telemetry steps since `from`, as "event" or "event/errorCode".
  std::vector<std::string> steps(std::size_t from = 0) const {
    std::vector<std::string> names;
    // `from` is an index into all events, controls included. It matches a number of steps only as
    // long as no controls event has come before it.
    for (std::size_t i = from; i < events.size(); ++i) {
      if (events[i].first != kTelemetryEvent) continue;
      const auto& payload = events[i].second;
      std::string name = payload["event"];
      // The code is added only when there is one: a retry with the code "network" reads
      // "retry/network", and a retry without a code reads just "retry". Tests that wait for a step
      // have to name the exact form.
      if (payload.contains("errorCode")) name += "/" + payload["errorCode"].get<std::string>();
      names.push_back(name);
    }
    return names;
  }
  // The latest telemetry of that step, or null.
  Json last(std::string_view event_name) const {
    // The search runs backwards, so after a retry the telemetry of the newer candidate is found
    // before that of the older one.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->first == kTelemetryEvent && it->second["event"] == event_name) return it->second;
    }
    return nullptr;
  }

  int presented = 0;
  int hidden = 0;
  int live_players = 0;
  bool press = false;
  std::vector<Json> overlay_controls;
  std::vector<std::pair<std::string, Json>> events;
};

class LiveSessionTest : public ::testing::Test {
 protected:
  LiveSessionTest() {
    server_.route("/live/clip.ts", [](const TestRequest&) {
      return TestReply{.headers = {{"Content-Type", "video/mp2t"}},
                       .body = testing::read_file(testing::test_media().ts)};
    });
    server_.route("/live/tracks.mkv", [](const TestRequest&) {
      return TestReply{.body = testing::read_file(testing::test_media().mkv)};
    });
    // Answers its head and then nothing, like an encoder that stopped.
    server_.route("/live/stalled.ts", [](const TestRequest&) {
      // The head promises 1000000 bytes and none follow, so the player sees neither an end nor an
      // error. Only the deadlines of the session can move such a stream on.
      return TestReply{.announced_length = 1000000, .stall_after = 0};
    });
  }

  std::string url(const char* path) const { return server_.origin() + path; }

  // The title and both ids are fixed, so two requests made here differ only in url and fallback.
  // The tests of what counts as the same stream rely on that and change one field at a time.
  NativeLivePlaybackRequest request(const char* path,
                                    std::optional<std::string> fallback = std::nullopt) const {
    return NativeLivePlaybackRequest{.url = url(path),
                                     .fallback_url = std::move(fallback),
                                     .title = "Channel",
                                     .channel_id = "c1",
                                     .playlist_id = "p1"};
  }

  // Runs worker passes until the telemetry holds `step` `count` times; gives up after 20 s.
  bool run_until_count(const std::string& step, long count) {
    // The limit uses the real clock, not the skewed one of the session, so a jump of `skew_` does
    // not use up the waiting time.
    const auto give_up = SteadyClock::now() + std::chrono::seconds(20);
    while (SteadyClock::now() < give_up) {
      // The session has no thread of its own in these tests: player statuses, deadlines and
      // presses are handled only inside this call.
      session_.service();
      // All telemetry since the start of the test is counted, not just what comes during this
      // call. Waiting for the first frame of a second candidate therefore needs a count of 2.
      const auto steps = platform_.steps();
      if (std::count(steps.begin(), steps.end(), step) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool run_until(const std::string& step) { return run_until_count(step, 1); }

  TestHttpServer server_;
  HeadlessPlatform platform_;
  // Added to the clock the session reads. Tests only ever move it forward, which reaches a
  // deadline of 20 or 30 seconds without waiting for it.
  SteadyClock::duration skew_{};
  // Declared last so that it is destroyed first: its players count down in `platform_`, its clock
  // reads `skew_`, and its streams come from `server_`, so all three must still exist at that
  // point.
  LiveSession session_{platform_, [this] { return SteadyClock::now() + skew_; }};
};

TEST_F(LiveSessionTest, PlaysADirectStreamThroughToItsEnd) {
  auto reply = session_.play(request("/live/clip.ts"));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(Json(*reply).dump(), R"({"ok":true,"attemptId":"windows-attempt-1"})");
  // No worker pass has run yet, so play itself emits these six steps before it returns.
  EXPECT_EQ(platform_.steps(), (std::vector<std::string>{"worker-received", "window-ready",
                                                          "runtime-ready", "media-ready",
                                                          "play-accepted", "started"}));
  // A live stream is not expected to end, so the plain end of the file is reported with the code
  // "network".
  ASSERT_TRUE(run_until("ended/network"));
  // Index 6 skips the six steps that play emitted, which leaves what the worker passes added.
  const auto steps = platform_.steps(6);
  EXPECT_EQ(steps.front(), "buffer-start");
  // The mpv player sends a first-frame status with every playback restart, but the telemetry may
  // hold this step only once for the stream.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "first-frame"), 1);
  EXPECT_EQ(steps.back(), "ended/network");  // one candidate: no retry

  const Json first = platform_.last("first-frame");
  EXPECT_EQ(first["attemptId"], "windows-attempt-1");
  EXPECT_EQ(first["playlistId"], "p1");
  EXPECT_EQ(first["channelId"], "c1");
  EXPECT_EQ(first["engine"], "windows-libmpv");
  EXPECT_EQ(first["sourceKind"], "direct-ts");
  EXPECT_TRUE(first["workerElapsedMs"].is_number_unsigned());
  // The elapsed time comes with the first frame and is left out of the earlier steps.
  EXPECT_FALSE(platform_.last("started").contains("workerElapsedMs"));

  // Every restart is followed by the controls, also handed to the overlay.
  const auto controls = std::find_if(platform_.events.begin(), platform_.events.end(),
                                     [](const auto& e) { return e.first == kControlsEvent; });
  ASSERT_NE(controls, platform_.events.end());
  EXPECT_EQ(controls->second["attemptId"], "windows-attempt-1");
  EXPECT_EQ(controls->second["audioTracks"].size(), 1u);
  EXPECT_EQ(controls->second["selectedAudioTrackId"], "audio:1");
  EXPECT_TRUE(controls->second["selectedTextTrackId"].is_null());
  // Comparing the dumped text checks the order of the keys as well as their values.
  EXPECT_EQ(controls->second["capabilities"].dump(),
            R"({"audioTracks":true,"textTracks":false,"pictureInPicture":false})");
  EXPECT_FALSE(platform_.overlay_controls.empty());

  // The exhausted attempt keeps its id for updates of the same stream.
  EXPECT_EQ(session_.play(request("/live/clip.ts"))->attempt_id, "windows-attempt-2");
}

TEST_F(LiveSessionTest, AnUpdateOfTheSameStreamOnlyMovesThePresentation) {
  ASSERT_TRUE(session_.play(request("/live/clip.ts", url("/live/tracks.mkv"))));
  // No worker pass runs between here and the comparison below, so any extra event could only come
  // from the second play.
  const auto events = platform_.events.size();
  const int presented = platform_.presented;

  auto same = request("/live/clip.ts", url("/live/tracks.mkv"));
  // The mode is not part of what identifies a stream, so changing it alone keeps the attempt and
  // only presents again.
  same.mode = NativeLiveSurfaceMode::fullscreen;
  auto reply = session_.play(same);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->attempt_id, "windows-attempt-1");
  EXPECT_EQ(platform_.events.size(), events);  // no telemetry
  EXPECT_EQ(platform_.presented, presented + 1);

  // A failed presentation of the same stream leaves the attempt as it was.
  auto unplaceable = same;
  // The request sets no bounds, so the platform refuses the preview. The play after it must still
  // find attempt 1.
  unplaceable.mode = NativeLiveSurfaceMode::preview;
  EXPECT_EQ(session_.play(unplaceable).error(), "Windows native preview requires surface bounds");
  EXPECT_EQ(session_.play(same)->attempt_id, "windows-attempt-1");

  // The fallback address as url is another stream; so is another channel with the same url.
  EXPECT_EQ(session_.play(request("/live/tracks.mkv"))->attempt_id, "windows-attempt-2");
  auto other_channel = request("/live/tracks.mkv");
  // The url stays the same and only the channel id goes away, which is enough to make a new
  // attempt.
  other_channel.channel_id.reset();
  EXPECT_EQ(session_.play(other_channel)->attempt_id, "windows-attempt-3");
}

TEST_F(LiveSessionTest, AFailedPresentationLeavesNoAttempt) {
  auto preview = request("/live/clip.ts");
  preview.mode = NativeLiveSurfaceMode::preview;
  EXPECT_EQ(session_.play(preview).error(), "Windows native preview requires surface bounds");
  // The request is reported before the surface is presented, so this one step remains although the
  // play failed.
  EXPECT_EQ(platform_.steps(), std::vector<std::string>{"worker-received"});
  // No attempt: a selection does not apply, a stop emits nothing.
  EXPECT_FALSE(session_.select_track("windows-attempt-1", std::nullopt, TrackKind::text));
  session_.stop();
  EXPECT_EQ(platform_.steps(), std::vector<std::string>{"worker-received"});
  // The failed play used up number 1, so an id is not given out twice.
  EXPECT_EQ(session_.play(request("/live/clip.ts"))->attempt_id, "windows-attempt-2");
}

TEST_F(LiveSessionTest, AFailingStreamMovesToTheFallback) {
  ASSERT_TRUE(session_.play(request("/live/missing.ts", url("/live/clip.ts"))));
  ASSERT_TRUE(run_until("first-frame"));
  const Json retry = platform_.last("retry");
  // A failure reported by the player itself gives a retry without a code, unlike the deadlines,
  // which add "network" or "timeout".
  EXPECT_FALSE(retry.contains("errorCode"));
  EXPECT_EQ(retry["fallbackReason"], "native-error");
  EXPECT_EQ(retry["sourceKind"], "hls");  // the fallback counts as HLS
  EXPECT_EQ(platform_.last("first-frame")["sourceKind"], "hls");
  // The last address asked for shows that the fallback was really fetched, not just announced.
  EXPECT_EQ(server_.requests().back().target, "/live/clip.ts");
}

TEST_F(LiveSessionTest, AStalledStreamIsLeftAtTheDeadlines) {
  // Buffering for 20 s moves on with "network"...
  ASSERT_TRUE(session_.play(request("/live/stalled.ts", url("/live/stalled.ts?second"))));
  ASSERT_TRUE(run_until("buffer-start"));
  // 21 s is past the 20 s allowed for buffering but short of the 30 s allowed for startup, so the
  // code has to be "network" and not "timeout".
  skew_ += std::chrono::seconds(21);
  ASSERT_TRUE(run_until("retry/network"));
  EXPECT_EQ(platform_.last("retry")["fallbackReason"], "native-error");
  ASSERT_TRUE(run_until("buffer-start"));
  // ...and with no frame 30 s after the load, the startup deadline fails the last one.
  skew_ += std::chrono::seconds(31);
  ASSERT_TRUE(run_until("error/timeout"));
  const auto steps = platform_.steps();
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "retry/network"), 1);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "first-frame"), 0);

  // The exhausted attempt ignores later deadlines.
  const auto events = platform_.events.size();
  skew_ += std::chrono::seconds(60);
  session_.service();
  EXPECT_EQ(platform_.events.size(), events);
}

// A live HLS channel whose encoder stops after two segments while its server stays up: the
// playlist keeps being served, but nothing new comes and the picture freezes without any event.
// Once the encoder is back, with a new media sequence, the next candidate plays.
TEST_F(LiveSessionTest, AStreamThatFreezesAfterItsFirstFramesIsLeftAndTheNextCandidatePlays) {
  // Atomic, so that a route handler on another thread can read it while the test sets it.
  std::atomic<bool> encoder_back = false;
  server_.route("/live/channel.m3u8", [&encoder_back](const TestRequest&) {
    // While the encoder is away the playlist lists segments 0 and 1 from sequence 0; once it is
    // back it lists 2 to 5 from sequence 2. There is no end tag in either form, so a player takes
    // the channel as live and keeps asking for the playlist instead of ending.
    const int first = encoder_back ? 2 : 0;
    std::string playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"
                           "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
    for (int n = first; n < first + (encoder_back ? 4 : 2); ++n) {
      playlist += "#EXTINF:1.0,\nsegment" + std::to_string(n) + ".ts\n";
    }
    return TestReply{.headers = {{"Content-Type", "application/vnd.apple.mpegurl"}},
                     .body = playlist};
  });
  // Six segments cover both forms of the playlist, 0 to 1 and 2 to 5. The number is captured by
  // value because the loop variable is gone when a request arrives.
  for (int n = 0; n < 6; ++n) {
    server_.route("/live/segment" + std::to_string(n) + ".ts", [n](const TestRequest&) {
      return TestReply{.headers = {{"Content-Type", "video/mp2t"}},
                       .body = testing::read_file(testing::test_media().segment(n))};
    });
  }
  ASSERT_TRUE(session_.play(request("/live/channel.m3u8", url("/live/channel.m3u8?again"))));
  ASSERT_TRUE(run_until("first-frame"));

  // From here the worker's clock runs fast, so that the stall deadline comes in a few seconds;
  // while pictures come, each one moves it on.
  const auto steps_before = platform_.steps().size();
  const auto give_up = SteadyClock::now() + std::chrono::seconds(60);
  bool retried = false;
  while (!retried && SteadyClock::now() < give_up) {
    // Each pass adds 40 ms to the 5 ms or more it really takes, so 20 s of session time need about
    // 450 passes, a little over 2 s at best. The clock has to creep: one big jump would pass the
    // deadline while pictures are still coming.
    skew_ += std::chrono::milliseconds(40);
    session_.service();
    const auto steps = platform_.steps(steps_before);
    retried = std::find(steps.begin(), steps.end(), "retry/network") != steps.end();
    if (!retried) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(retried);
  // The two segments were played before the stall was called.
  const auto requests = server_.requests();
  // Without this check, a session that gave up during the first segment would pass as well.
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                          [](const auto& r) { return r.target == "/live/segment1.ts"; }));
  EXPECT_EQ(platform_.last("retry")["fallbackReason"], "native-error");

  // Set only after the retry. Any earlier, the first candidate could find new segments and play
  // on, and there would be no freeze to detect.
  encoder_back = true;
  // The first of the two belongs to the candidate that froze, so the second one proves that the
  // fallback shows pictures.
  ASSERT_TRUE(run_until_count("first-frame", 2));
  EXPECT_EQ(server_.requests().back().target.starts_with("/live/segment"), true);
}

TEST_F(LiveSessionTest, NoFrameWithinThirtySecondsRetriesWithTimeout) {
  ASSERT_TRUE(session_.play(request("/live/stalled.ts", url("/live/clip.ts"))));
  ASSERT_TRUE(run_until("buffer-start"));
  // The stream has been buffering for more than 20 s by now as well, but the startup deadline must
  // win. That is why "timeout" is expected here and "network" after a skew of 21 s.
  skew_ += std::chrono::seconds(31);
  ASSERT_TRUE(run_until("retry/timeout"));
  EXPECT_EQ(platform_.last("retry")["fallbackReason"], "startup-timeout");
  ASSERT_TRUE(run_until("first-frame"));
}

TEST_F(LiveSessionTest, SelectsTracksOfTheCurrentAttemptOnly) {
  ASSERT_TRUE(session_.play(request("/live/tracks.mkv")));
  ASSERT_TRUE(run_until("first-frame"));
  const std::string attempt = "windows-attempt-1";
  EXPECT_TRUE(session_.select_track(attempt, "audio:2", TrackKind::audio));
  // No id means that the subtitles are switched off, which is allowed for text tracks only.
  EXPECT_TRUE(session_.select_track(attempt, std::nullopt, TrackKind::text));
  // This refers to an entry inside `events`, so it is read before the next selection, which may
  // add an event and move the entries.
  const auto& controls = platform_.events.back();
  ASSERT_EQ(controls.first, kControlsEvent);
  EXPECT_EQ(controls.second["selectedAudioTrackId"], "audio:2");
  EXPECT_TRUE(controls.second["selectedTextTrackId"].is_null());
  EXPECT_EQ(controls.second["textTracks"][0]["id"], "text:1");
  // The label falls back from title to language to codec, and the codec is shown here because this
  // track has neither of the others.
  EXPECT_EQ(controls.second["textTracks"][0]["label"], "subrip");

  EXPECT_TRUE(session_.select_track(attempt, "text:1", TrackKind::text));
  // Each of these is refused for its own reason: an unknown number, an audio id given for text, an
  // id without its kind in front, audio switched off, and an attempt that is not the current one.
  EXPECT_FALSE(session_.select_track(attempt, "text:99", TrackKind::text));
  EXPECT_FALSE(session_.select_track(attempt, "audio:1", TrackKind::text));
  EXPECT_FALSE(session_.select_track(attempt, "3", TrackKind::text));
  EXPECT_FALSE(session_.select_track(attempt, std::nullopt, TrackKind::audio));
  EXPECT_FALSE(session_.select_track("windows-attempt-0", "audio:1", TrackKind::audio));
}

TEST_F(LiveSessionTest, StopClosesTheAttemptAndKeepsQueuedActions) {
  // The action queue is shared by the whole process, so anything left by an earlier test is taken
  // out first.
  while (take_live_action()) {
  }
  platform_.press = true;
  session_.service();  // a press on the preview with no attempt
  ASSERT_TRUE(session_.play(request("/live/clip.ts")));
  // This second press falls into a running attempt, so its action carries the attempt id, while
  // the first one has none.
  platform_.press = true;
  session_.service();
  session_.stop();
  EXPECT_EQ(platform_.steps().back(), "closed");
  const Json closed = platform_.last("closed");
  EXPECT_EQ(closed.dump(),
            R"({"attemptId":"windows-attempt-1","playlistId":"p1","channelId":"c1",)"
            R"("engine":"windows-libmpv","event":"closed","sourceKind":"direct-ts"})");
  EXPECT_GE(platform_.hidden, 1);
  EXPECT_FALSE(session_.select_track("windows-attempt-1", std::nullopt, TrackKind::text));

  // Actions come out in the order of the presses, and stop has not removed them. Once both are
  // taken, the answer is null.
  EXPECT_EQ(native_take_live_action().dump(), R"({"action":"fullscreen"})");
  EXPECT_EQ(native_take_live_action().dump(),
            R"({"action":"fullscreen","attemptId":"windows-attempt-1"})");
  EXPECT_EQ(native_take_live_action(), Json(nullptr));

  // Late statuses of the stopped stream are ignored.
  const auto events = platform_.events.size();
  // Statuses reach the session only through worker passes, so several are run to give a late one
  // the chance to show up.
  for (int i = 0; i < 20; ++i) session_.service();
  EXPECT_EQ(platform_.events.size(), events);
}

TEST_F(LiveSessionTest, NoPlayerLivesWhileNothingPlays) {
  EXPECT_EQ(platform_.live_players, 0);
  EXPECT_FALSE(session_.needs_service());
  ASSERT_TRUE(session_.play(request("/live/clip.ts")));
  // The player is made inside play and destroyed inside stop: the count is right at once, without
  // a worker pass in between.
  EXPECT_EQ(platform_.live_players, 1);
  EXPECT_TRUE(session_.needs_service());
  session_.stop();
  EXPECT_EQ(platform_.live_players, 0);
  EXPECT_FALSE(session_.needs_service());

  // The next play makes a player again and reaches its pictures.
  const auto from = platform_.steps().size();
  ASSERT_TRUE(session_.play(request("/live/clip.ts")));
  EXPECT_EQ(platform_.live_players, 1);
  ASSERT_TRUE(run_until("first-frame"));
  EXPECT_EQ(platform_.steps(from).front(), "worker-received");
}

bool worker_thread_runs() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    // A thread that ends after it was listed leaves the name empty, which matches nothing.
    std::getline(std::ifstream(task.path() / "comm"), name);
    // Linux keeps at most 15 characters of a thread name. This text is exactly 15 long, so it
    // matches a longer name that was cut off there.
    if (name == "orvane-windows-") return true;
  }
  return false;
}

TEST(LiveWorker, AnswersEachCommandUntilItIsShutDown) {
  TestHttpServer server;
  server.route("/live/clip.ts", [](const TestRequest&) {
    return TestReply{.body = testing::read_file(testing::test_media().ts)};
  });
  LiveWorkerSlot slot;
  // Counts how often a platform is made, which shows that one worker answers all the commands
  // below.
  int made = 0;
  const LivePlatformFactory factory = [&made] {
    ++made;
    return std::make_unique<HeadlessPlatform>();
  };
  // Stop before any play starts the worker.
  EXPECT_TRUE(send_live_stop(slot, factory));
  EXPECT_TRUE(worker_thread_runs());
  NativeLivePlaybackRequest request{.url = server.origin() + "/live/clip.ts", .title = "t"};
  EXPECT_EQ(send_live_playback_request(slot, factory, request)->attempt_id, "windows-attempt-1");
  request.channel_id = "other";
  EXPECT_EQ(send_live_playback_request(slot, factory, request)->attempt_id, "windows-attempt-2");
  // The expected value is a plain false, not an error: the worker did answer, and the selection
  // was refused because attempt 2 has replaced attempt 1.
  EXPECT_EQ(send_live_track_selection(slot, factory, "windows-attempt-1", std::nullopt,
                                      TrackKind::text),
            false);
  EXPECT_EQ(send_live_track_selection(slot, factory, "windows-attempt-2", std::nullopt,
                                      TrackKind::text),
            true);
  EXPECT_TRUE(send_live_stop(slot, factory));

  slot.shutdown();
  // Asked twice, because a refused command must not bring up a new worker for the one after it.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(send_live_stop(slot, factory).error(), "Windows live-TV worker is unavailable");
    EXPECT_EQ(send_live_playback_request(slot, factory, request).error(),
              "Windows live-TV worker is unavailable");
  }
  EXPECT_EQ(made, 1);  // never started again
  EXPECT_TRUE(slot.wait_ended(std::chrono::seconds(20)));
}

TEST(LiveWorker, WithoutAPlatformTheWorkerIsUnavailable) {
  LiveWorkerSlot slot;
  // A null platform stands for a failed start. The caller gets an error instead of waiting, and
  // the worker ends without a shutdown call.
  const LivePlatformFactory factory = [] { return std::unique_ptr<LivePlatform>(); };
  EXPECT_EQ(send_live_stop(slot, factory).error(), "Windows live-TV worker is unavailable");
  EXPECT_TRUE(slot.wait_ended(std::chrono::seconds(20)));
}

}  // namespace
}  // namespace orvane::native_live_player

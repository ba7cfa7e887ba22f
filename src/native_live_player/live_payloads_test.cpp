/*
 * Pins the exact JSON text of the payload records, so that a renamed, reordered or newly written
 * member shows up as a failure.
 */
#include "native_live_player/live_payloads.hpp"

#include <gtest/gtest.h>

namespace orvane::native_live_player {
namespace {

TEST(LivePayloads, EncodeCompactlyInFieldOrder) {
  EXPECT_EQ(Json(NativeLivePlaybackReply{true, {}}).dump(), R"({"ok":true})");
  EXPECT_EQ(Json(NativeLivePlaybackReply{true, "windows-attempt-1"}).dump(),
            R"({"ok":true,"attemptId":"windows-attempt-1"})");
  // The language is absent here and its key is left out; in the next case it is an empty string
  // and the key stays.
  EXPECT_EQ(Json(NativeLiveTrack{"audio:1", "English", {}, true}).dump(),
            R"({"id":"audio:1","label":"English","selected":true})");
  EXPECT_EQ(Json(NativeLiveTrack{"text:2", "Subtitles", "", false}).dump(),
            R"({"id":"text:2","label":"Subtitles","language":"","selected":false})");
  // Only the attempt id is set: empty lists stay as [], unselected ids as null, and the nested
  // capabilities are written in full.
  EXPECT_EQ(Json(NativeLiveControlsState{.attempt_id = "a"}).dump(),
            R"({"attemptId":"a","audioTracks":[],"textTracks":[],"selectedAudioTrackId":null,)"
            R"("selectedTextTrackId":null,"capabilities":{"audioTracks":false,"textTracks":false,)"
            R"("pictureInPicture":false}})");
  // Designated initializers leave the other optionals empty, so their keys must be missing from
  // the text.
  EXPECT_EQ(Json(NativeLiveTelemetryEvent{.attempt_id = "a",
                                          .engine = kEngine,
                                          .event = "closed",
                                          .source_kind = "hls"})
                .dump(),
            R"({"attemptId":"a","engine":"windows-libmpv","event":"closed","sourceKind":"hls"})");
  // A worker time of 0 is a value and must be written, while the unset attempt id disappears from
  // the front.
  EXPECT_EQ(Json(NativeLiveTelemetryEvent{.playlist_id = "p",
                                          .channel_id = "c",
                                          .engine = kEngine,
                                          .event = "retry",
                                          .error_code = "timeout",
                                          .fallback_reason = "startup-timeout",
                                          .worker_elapsed_ms = 0})
                .dump(),
            R"({"playlistId":"p","channelId":"c","engine":"windows-libmpv","event":"retry",)"
            R"("errorCode":"timeout","fallbackReason":"startup-timeout","workerElapsedMs":0})");
}

}  // namespace
}  // namespace orvane::native_live_player

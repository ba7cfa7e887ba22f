/*
 * Sends overlay messages through decoding and encoding, checks that malformed ones are refused,
 * and checks the order in which the queue answers. Encoded objects are compared as text, so the
 * order of their keys is tested too.
 */
#include "native_live_player/live_action.hpp"

#include <gtest/gtest.h>

#include "native_live_player/live_action_queue.hpp"

namespace orvane::native_live_player {
namespace {

TEST(LiveAction, DecodesAndEncodesTheOverlayMessages) {
  struct Case {
    const char* posted;
    const char* answered;
  };
  // The answers show what decoding normalises. Keys take a fixed order with "action" first,
  // unknown members such as "extra" disappear, and a null source id is left out. A missing text
  // "trackId" becomes null, and a source id sent with a track selection is not kept.
  const Case cases[] = {
      {R"({"action":"guide"})", R"({"action":"guide"})"},
      {R"({"attemptId":"a","action":"fullscreen"})", R"({"action":"fullscreen","attemptId":"a"})"},
      {R"({"action":"select-text-track","trackId":null})",
       R"({"action":"select-text-track","trackId":null})"},
      {R"({"action":"select-text-track","attemptId":"a"})",
       R"({"action":"select-text-track","attemptId":"a","trackId":null})"},
      {R"({"action":"select-audio-track","trackId":"audio:2","sourcePlaylistId":"p"})",
       R"({"action":"select-audio-track","trackId":"audio:2"})"},
      {R"({"channelId":"c","playlistId":"p","action":"history-select","sourceChannelId":"s",
          "attemptId":"a","sourcePlaylistId":null,"extra":[1,2]})",
       R"({"action":"history-select","attemptId":"a","sourceChannelId":"s","playlistId":"p",)"
       R"("channelId":"c"})"},
      {R"({"action":"clear-history","sourcePlaylistId":"p"} )",
       R"({"action":"clear-history","sourcePlaylistId":"p"})"},
  };
  for (const auto& c : cases) {
    auto action = decode_live_action(c.posted);
    ASSERT_TRUE(action) << c.posted << ": " << action.error();
    EXPECT_EQ(encode_live_action(*action).dump(), c.answered) << c.posted;
  }
}

TEST(LiveAction, RefusesMalformedMessages) {
  // Covers a missing required field, a tag in the wrong case, text after the object, a wrong value
  // type, repeated keys, a missing or non-string tag, and values that are not objects.
  const char* refused[] = {
      R"({"action":"select-audio-track"})",
      R"({"action":"history-select","playlistId":"p"})",
      R"({"action":"Guide"})",
      R"({"action":"guide"}x)",
      R"({"action":"guide","attemptId":5})",
      R"({"action":"guide","action":"guide"})",
      R"({"action":"guide","attemptId":"a","attemptId":"a"})",
      R"({"attemptId":"a"})",
      R"({"action":1})",
      R"(["guide"])",
      R"("guide")",
  };
  for (const char* text : refused) EXPECT_FALSE(decode_live_action(text)) << text;
}

TEST(LiveActionQueue, AnswersInPushOrderThenNull) {
  // The queue is shared by the whole process and never cleared, so actions left by other code must
  // be drained before the order can be checked.
  while (take_live_action()) {
  }
  EXPECT_EQ(native_take_live_action(), Json(nullptr));
  push_live_action(live_action::Fullscreen{});
  // Filled by position: "a" is the attempt id and both source ids are empty, which is why the
  // answer below has no source keys.
  push_live_action(live_action::Guide{"a", {}, {}});
  push_live_action(live_action::SelectTextTrack{"a", {}});
  EXPECT_EQ(native_take_live_action().dump(), R"({"action":"fullscreen"})");
  EXPECT_EQ(native_take_live_action().dump(), R"({"action":"guide","attemptId":"a"})");
  EXPECT_EQ(native_take_live_action().dump(),
            R"({"action":"select-text-track","attemptId":"a","trackId":null})");
  EXPECT_EQ(native_take_live_action(), Json(nullptr));
}

}  // namespace
}  // namespace orvane::native_live_player

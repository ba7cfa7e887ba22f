/*
 * Feeds JSON text through the request schemas and checks both the decoded members and the exact
 * wording of refusals. The cases separate absent, null and wrongly typed values, because optional,
 * required and defaulted members treat them differently. A last test covers the one record here
 * that is also written back.
 */
#include "native_live_player/live_playback_request.hpp"

#include <gtest/gtest.h>

namespace orvane::native_live_player {
namespace {

// Expects well-formed JSON in every case, so the error a test looks at comes from the schema and
// not from the parser.
std::expected<NativeLivePlaybackRequest, std::string> decode(std::string_view text) {
  auto json = common::parse_json(text);
  EXPECT_TRUE(json) << text;
  return common::read_json<NativeLivePlaybackRequest>(*json);
}

TEST(NativeLivePlaybackRequest, DecodesOnlyUrlAndTitleWithEverythingElseNone) {
  auto request = decode(R"({"url":"http://a/x.ts","title":"One"})");
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->url, "http://a/x.ts");
  EXPECT_EQ(request->title, "One");
  // An optional converts to true when it holds anything, so this one check fails if any of the
  // listed members was filled.
  EXPECT_FALSE(request->fallback_url || request->subtitle || request->program_start ||
               request->is_favorite || request->bounds || request->mode);
  EXPECT_TRUE(request->history.empty());
}

TEST(NativeLivePlaybackRequest, DecodesEveryFieldKind) {
  // Mixes null and missing optionals, an integer where a double is wanted, and unknown keys at two
  // levels ("z" and "extra"), which must be skipped.
  auto request = decode(R"({"url":"u","title":"t","subtitle":null,"programStart":5,
    "programStop":7.5,"isFavorite":null,"canToggleFavorite":true,"mode":"preview",
    "bounds":{"x":-1,"y":0,"width":0,"height":2,"viewportWidth":3,"viewportHeight":4,"z":1},
    "history":[{"playlistId":"p","channelId":"c","name":"n","number":"12"}],
    "extra":{"nested":[1,{"a":null}]}})");
  ASSERT_TRUE(request) << request.error();
  EXPECT_FALSE(request->subtitle);
  // Comparing an optional with a plain value is false when it is empty, so this checks presence as
  // well as the number.
  EXPECT_EQ(request->program_start, 5.0);
  EXPECT_EQ(request->program_stop, 7.5);
  EXPECT_FALSE(request->is_favorite);
  EXPECT_EQ(request->can_toggle_favorite, true);
  EXPECT_EQ(request->mode, NativeLiveSurfaceMode::preview);
  ASSERT_TRUE(request->bounds);
  EXPECT_EQ(request->bounds->x, -1);
  EXPECT_EQ(request->bounds->viewport_height, 4);
  // Stops the test on a wrong size, since the next lines index the first item.
  ASSERT_EQ(request->history.size(), 1u);
  EXPECT_EQ(request->history[0].number, "12");
  EXPECT_FALSE(request->history[0].stream_icon);
}

TEST(NativeLivePlaybackRequest, RefusesBadRecordsWithTheFirstError) {
  struct Case {
    const char* json;
    const char* error;
  };
  // Each error text is compared whole. An empty object lacks both url and title but reports only
  // url, the first in schema order; errors inside history items or bounds come out without a path
  // to the member.
  const Case cases[] = {
      {R"({})", "missing field `url`"},
      {R"({"url":"u"})", "missing field `title`"},
      {R"({"url":"u","title":null})", "invalid type: null, expected a string"},
      {R"({"url":"u","title":"t","history":null})", "invalid type: null, expected a sequence"},
      {R"({"url":"u","title":"t","history":[{"playlistId":"p","channelId":"c","name":"n","number":1}]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"url":"u","title":"t","history":[{"playlistId":"p","channelId":"c"}]})",
       "missing field `name`"},
      {R"({"url":"u","title":"t","programStart":"12"})",
       "invalid type: string \"12\", expected f64"},
      {R"({"url":"u","title":"t","mode":"Preview"})",
       "unknown variant `Preview`, expected `preview` or `fullscreen`"},
      {R"({"url":"u","title":"t","bounds":{"x":0,"y":0,"width":1,"height":1,"viewportWidth":1}})",
       "missing field `viewportHeight`"},
      {R"({"url":"u","title":"t","title":"t"})", "duplicate field `title`"},
  };
  for (const auto& c : cases) {
    auto request = decode(c.json);
    // Must end the test on an unexpected success, because error() may only be read when there is
    // no value.
    ASSERT_FALSE(request) << c.json;
    EXPECT_EQ(request.error(), c.error) << c.json;
  }
}

// Null counts as none for mode and bounds, whereas the table above shows it refused for history.
TEST(NativeLivePlaybackRequest, EmptyHistoryAndNullModeDecode) {
  auto request = decode(R"({"url":"u","title":"t","history":[],"mode":null,"bounds":null})");
  ASSERT_TRUE(request) << request.error();
  EXPECT_TRUE(request->history.empty());
  EXPECT_FALSE(request->mode);
  EXPECT_FALSE(request->bounds);
}

// The items are built by position, so this also depends on the order of the struct's members.
TEST(NativeLiveHistoryItem, EncodesOnlyPresentOptionalMembers) {
  EXPECT_EQ(Json(NativeLiveHistoryItem{"p", "c", "n", {}, {}}).dump(),
            R"({"playlistId":"p","channelId":"c","name":"n"})");
  EXPECT_EQ(Json(NativeLiveHistoryItem{"p", "c", "n", "3", "i"}).dump(),
            R"({"playlistId":"p","channelId":"c","name":"n","number":"3","streamIcon":"i"})");
}

}  // namespace
}  // namespace orvane::native_live_player

#include "stream_proxy/stream_file_name.hpp"

#include <gtest/gtest.h>

#include "stream_proxy/stream_route.hpp"

namespace orvane::stream_proxy {
namespace {

TEST(StreamFileName, KeepsAShortExtensionOrFallsBack) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"video.MKV", "stream.mkv"},
      {"dir/clip.TS", "stream.ts"},
      {"dir\\clip.ts", "stream.ts"},
      {"a/b\\c/film.mp4", "stream.mp4"},
      {"movie", "stream.bin"},
      {"clip.", "stream.bin"},
      {"stream.", "stream.bin"},
      {"clip.mp-4", "stream.bin"},
      {"clip.abcdefghijklm", "stream.bin"},
      {"clip.abcdefghijkl", "stream.abcdefghijkl"},
      {"stream.ABCDEFGHIJKLMNOP", "stream.abcdefghijklmnop"},
      {"x/stream.M3U8", "stream.m3u8"},
      {"archive.tar.GZ", "stream.gz"},
      {"", "stream.bin"},
      {"dir/", "stream.bin"},
      {"clip.t\xC3\xA9", "stream.bin"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(stream_file_name(name), expected) << name;
}

TEST(StreamRoute, MatchesOnlyTheStreamPathWithTwoParameters) {
  const auto route = match_stream_route("/stream/abc/stream.ts?x=1");
  ASSERT_TRUE(route);
  EXPECT_EQ(route->id, "abc");
  EXPECT_EQ(route->filename, "stream.ts");
  for (const char* other : {"/", "/stream", "/stream/abc", "/stream/abc/", "/stream//stream.ts",
                            "/stream/abc/stream.ts/more", "/streams/abc/stream.ts",
                            "stream/abc/stream.ts"}) {
    EXPECT_FALSE(match_stream_route(other)) << other;
  }
}

}  // namespace
}  // namespace orvane::stream_proxy

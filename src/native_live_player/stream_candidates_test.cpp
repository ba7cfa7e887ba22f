/*
 * Checks the number, order and kind of the candidates built from pairs of url and fallback.
 */
#include "native_live_player/stream_candidates.hpp"

#include <gtest/gtest.h>

namespace orvane::native_live_player {
namespace {

TEST(StreamCandidates, UrlFirstThenADifferentFallback) {
  struct Case {
    const char* url;
    const char* fallback;
    std::vector<std::string> kinds;
  };
  // "1.TS" shows that case is ignored, "?f=.ts" that the query does not count, the equal pair that
  // a repeat is dropped, and "ts" that a path under three characters is HLS.
  const Case cases[] = {
      {"http://h/live/1.TS", "http://h/live/1.m3u8", {"direct-ts", "hls"}},
      {"http://h/live/1.m3u8", nullptr, {"hls"}},
      {"http://h/live/1.m3u8?f=.ts", nullptr, {"hls"}},
      {"http://h/live/1.ts?token=a", "http://h/live/1.ts?token=a", {"direct-ts"}},
      {"ts", "http://h/1.ts", {"hls", "hls"}},
  };
  for (const auto& c : cases) {
    NativeLivePlaybackRequest request{.url = c.url, .title = "t"};
    if (c.fallback) request.fallback_url = c.fallback;
    const auto candidates = build_stream_candidates(request);
    // Stops here on a mismatch, since the loop indexes kinds by candidate.
    ASSERT_EQ(candidates.size(), c.kinds.size()) << c.url;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      EXPECT_EQ(source_kind(candidates[i]), c.kinds[i]) << c.url << " " << i;
    }
    EXPECT_EQ(candidates[0].url, c.url);
  }
}

}  // namespace
}  // namespace orvane::native_live_player

/*
 * Runs one table of addresses through validate_live_url and compares the exact message, so new
 * wording or a swap of the two messages fails the test.
 */
#include "native_live_player/live_url.hpp"

#include <gtest/gtest.h>

namespace orvane::native_live_player {
namespace {

TEST(ValidateLiveUrl, AdmitsOnlyPlainHttpAddresses) {
  struct Case {
    const char* url;
    const char* error;  // nullptr: admitted
  };
  // The rows go from admitted addresses, through those refused as "invalid", to those that parse
  // but are refused for their scheme or credentials. The tab sits inside the host, where the tests
  // of the first and last character do not look, so that row exercises the control scan.
  const Case cases[] = {
      {"http://127.0.0.1:8080/live/1.ts", nullptr},
      {"https://example.com/a.m3u8?x=1", nullptr},
      {"", "Live URL is invalid"},
      {" http://example.com/", "Live URL is invalid"},
      {"http://example.com/ ", "Live URL is invalid"},
      {"http://exa\tmple.com/", "Live URL is invalid"},
      {"http://example.com/\x7f", "Live URL is invalid"},
      {"http://example.com/\xc2\x85", "Live URL is invalid"},
      {"/relative/path", "Live URL is invalid"},
      {"ftp://example.com/a.ts", "Live URL is not allowed"},
      {"file:///tmp/a.ts", "Live URL is not allowed"},
      {"http://user@example.com/", "Live URL is not allowed"},
      {"http://:secret@example.com/", "Live URL is not allowed"},
  };
  for (const auto& c : cases) {
    auto checked = validate_live_url(c.url);
    if (c.error) {
      ASSERT_FALSE(checked) << c.url;
      EXPECT_EQ(checked.error(), c.error) << c.url;
    } else {
      EXPECT_TRUE(checked) << c.url << ": " << checked.error();
    }
  }
}

}  // namespace
}  // namespace orvane::native_live_player

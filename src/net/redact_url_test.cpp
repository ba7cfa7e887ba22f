#include "net/redact_url.hpp"

#include <gtest/gtest.h>

namespace orvane::net {
namespace {

struct RedactionCase {
  const char* input;
  const char* redacted;
};

TEST(RedactUrl, RemovesCredentialsStreamPathSegmentsAndQueryValues) {
  const RedactionCase cases[] = {
      {"", "<invalid-url>"},
      {"no url here", "<invalid-url>"},
      {"/live/u/p/1.ts", "<invalid-url>"},
      {"http://[::1", "<invalid-url>"},
      {"http://user:secret@Example.COM:8080/live/u/p/1001.ts?username=u&password=p",
       "http://example.com:8080/live/%3Cuser%3E/%3Cpassword%3E/1001.ts"
       "?username=%3Credacted%3E&password=%3Credacted%3E"},
      {"http://h/movie/u/p/55.mkv", "http://h/movie/%3Cuser%3E/%3Cpassword%3E/55.mkv"},
      {"https://h/series/u/p/77.mp4", "https://h/series/%3Cuser%3E/%3Cpassword%3E/77.mp4"},
      {"http://h/live/u/p/", "http://h/live/%3Cuser%3E/%3Cpassword%3E/"},
      {"http://h/live/u/p/a/b.ts", "http://h/live/%3Cuser%3E/%3Cpassword%3E/a/b.ts"},
      {"http://h/live/u%20x/p%2Fq/1.ts", "http://h/live/%3Cuser%3E/%3Cpassword%3E/1.ts"},
      {"http://h/timeshift/u/p/60/2026-01-02:20-00/77.ts",
       "http://h/timeshift/%3Cuser%3E/%3Cpassword%3E/60/2026-01-02:20-00/77.ts"},
      {"http://host:8080/u/p/123.ts", "http://host:8080/%3Cuser%3E/%3Cpassword%3E/123.ts"},
      {"http://h/u/p/123", "http://h/%3Cuser%3E/%3Cpassword%3E/123"},
      {"http://h/u%40x/p/9.m3u8?token=t",
       "http://h/%3Cuser%3E/%3Cpassword%3E/9.m3u8?token=%3Credacted%3E"},
      {"http://h/a/b/c.ts", "http://h/a/b/c.ts"},
      {"http://h/a/b/12x.ts", "http://h/a/b/12x.ts"},
      {"http://h/a/b/123.", "http://h/a/b/123."},
      {"http://h/a/b/1.ts.bak", "http://h/a/b/1.ts.bak"},
      {"http://h/x/u/p/123.ts", "http://h/x/u/p/123.ts"},
      {"http://h/u/123.ts", "http://h/u/123.ts"},
      {"http://h/Timeshift/u/p/1.ts", "http://h/Timeshift/u/p/1.ts"},
      {"http://h/Live/u/p/1.ts", "http://h/Live/u/p/1.ts"},
      {"http://h/live/u/p", "http://h/live/u/p"},
      {"http://h/vod/live/u/p/1.ts", "http://h/vod/live/u/p/1.ts"},
      {"http://h/player_api.php?username=u&password=p&action=get_live_streams",
       "http://h/player_api.php?username=%3Credacted%3E&password=%3Credacted%3E"
       "&action=%3Credacted%3E"},
      {"http://h/x?flag", "http://h/x?flag=%3Credacted%3E"},
      {"http://h/x?a=1&&b=2", "http://h/x?a=%3Credacted%3E&b=%3Credacted%3E"},
      {"http://h/x?a%20b=1&c+d=2", "http://h/x?a+b=%3Credacted%3E&c+d=%3Credacted%3E"},
      {"http://h/x?%C3%A9=1&=2", "http://h/x?%C3%A9=%3Credacted%3E&=%3Credacted%3E"},
      {"http://h/x?", "http://h/x?"},
      {"http://h/x?&&", "http://h/x?"},
      {"http://h/x?token=abc#frag", "http://h/x?token=%3Credacted%3E#frag"},
      {"http://h/x#a=1&b", "http://h/x#a=1&b"},
      {"HTTP://EXAMPLE.com:80/a/../b", "http://example.com/b"},
      {"http://user@h/", "http://h/"},
      {"mailto:someone@example.com?subject=hi",
       "mailto:someone@example.com?subject=%3Credacted%3E"},
      {"file:///live/u/p/1.ts", "file:///live/%3Cuser%3E/%3Cpassword%3E/1.ts"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_url(c.input), c.redacted) << c.input;
}

TEST(RedactUrl, RedactQueryPairKeepsTheKey) {
  EXPECT_EQ(redact_query_pair({"password", "p"}), (FormPair{"password", "<redacted>"}));
  EXPECT_EQ(redact_query_pair({"", ""}), (FormPair{"", "<redacted>"}));
}

}  // namespace
}  // namespace orvane::net

/*
 * Checks the small pure helpers behind a fetch: method parsing, header forwarding, origin
 * comparison, lossy decoding and status phrases. The tests need no server and share no state
 * beyond two error texts. Where a helper has many edge cases, a table of inputs and expected
 * results is run through one loop.
 */
#include <gtest/gtest.h>

#include "fetch/fetch_method.hpp"
#include "fetch/forwarded_fetch_headers.hpp"
#include "fetch/lossy_utf8.hpp"
#include "fetch/same_origin.hpp"
#include "fetch/status_reason.hpp"

namespace orvane::fetch {
namespace {

// Both texts repeat the literals in `parse_fetch_method` word for word, so a change there must be
// made here too.
constexpr const char* kMethodError = "fetch_url method must be GET, HEAD, or POST";
constexpr const char* kBodyError = "fetch_url body is not allowed for GET or HEAD";

TEST(ParseFetchMethod, AcceptsTheThreeMethodsInAnyCaseAndKeepsBodiesToPost) {
  struct Case {
    std::optional<std::string_view> method;
    bool has_body;
    std::expected<FetchMethod, std::string> expected;
  };
  // " GET" and "" show that nothing is trimmed and that an empty name is not the default. PUT with
  // a body expects the method error, which pins the order of the two checks.
  const std::vector<Case> cases = {
      {std::nullopt, false, FetchMethod::kGet},
      {"get", false, FetchMethod::kGet},
      {"Post", true, FetchMethod::kPost},
      {"POST", false, FetchMethod::kPost},
      {"hEaD", false, FetchMethod::kHead},
      {" GET", false, std::unexpected(kMethodError)},
      {"", false, std::unexpected(kMethodError)},
      {"PUT", true, std::unexpected(kMethodError)},
      {std::nullopt, true, std::unexpected(kBodyError)},
      {"head", true, std::unexpected(kBodyError)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_fetch_method(c.method, c.has_body), c.expected)
        << c.method.value_or("<none>") << " body=" << c.has_body;
  }
}

// The same offer is filtered twice, so the difference between the results is just the four
// credential headers. Expected names are in lower case, whatever case they were offered in.
TEST(ForwardedFetchHeaders, KeepsTheTableOnlyAndCredentialsOnlyForTheSameOrigin) {
  const FetchHeaders offered = {
      {"Accept", "application/json"},
      {"accept-language", "en"},
      {"Content-Type", "text/plain"},
      {"Authorization", "Bearer t"},
      {"X-Emby-Token", "e"},
      {"X-Plex-Token", "p"},
      {"X-Plex-Client-Identifier", "c"},
      {"User-Agent", "spoofed"},
      {"Cookie", "a=b"},
      {"Range", "bytes=0-1"},
      {"Accept-Encoding", "gzip"},
      {"", "empty name"},
  };
  EXPECT_EQ(forwarded_fetch_headers(offered, true), (FetchHeaders{
                                                        {"accept", "application/json"},
                                                        {"accept-language", "en"},
                                                        {"authorization", "Bearer t"},
                                                        {"content-type", "text/plain"},
                                                        {"x-emby-token", "e"},
                                                        {"x-plex-client-identifier", "c"},
                                                        {"x-plex-token", "p"},
                                                    }));
  EXPECT_EQ(forwarded_fetch_headers(offered, false), (FetchHeaders{
                                                         {"accept", "application/json"},
                                                         {"accept-language", "en"},
                                                         {"content-type", "text/plain"},
                                                     }));
  EXPECT_TRUE(forwarded_fetch_headers(std::nullopt, true).empty());
}

// Filtered as same origin, so that `authorization` can only be missing because of its line feed.
// DEL and NUL are refused as well, while a tab and bytes above 0x7F pass.
TEST(ForwardedFetchHeaders, DropsValuesThatCouldBreakTheMessage) {
  // The explicit length of 4 keeps the NUL in the string; without it the text would end at "nul".
  const FetchHeaders offered = {
      {"authorization", "a\nInjected: yes"},
      {"accept", "tab\tand \xC3\xA9 are fine"},
      {"accept-language", "del\x7F"},
      {"content-type", std::string("nul\0", 4)},
  };
  EXPECT_EQ(forwarded_fetch_headers(offered, true),
            (FetchHeaders{{"accept", "tab\tand \xC3\xA9 are fine"}}));
}

TEST(IsSameOrigin, ComparesSchemeHostAndEffectivePort) {
  struct Case {
    const char* first;
    const char* second;
    bool same;
  };
  // A missing port equals the scheme's default, 80 or 443. `foo` has no known default, so port 1
  // differs from none, yet two URLs without a port match. Text that does not parse has no origin
  // and does not even match itself.
  const std::vector<Case> cases = {
      {"http://a.test/x", "http://a.test:80/y?q", true},
      {"https://a.test/", "https://A.TEST:443/", true},
      {"http://a.test/", "https://a.test/", false},
      {"http://a.test/", "http://b.test/", false},
      {"http://a.test:8080/", "http://a.test/", false},
      {"foo://a.test/", "foo://a.test/z", true},
      {"foo://a.test:1/", "foo://a.test/", false},
      {"not a url", "not a url", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_same_origin(c.first, c.second), c.same) << c.first << " vs " << c.second;
  }
}

TEST(DecodeUtf8Lossy, ReplacesEachIllFormedSequenceWithOneReplacementCharacter) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // EF BF BD is U+FFFD. F0 9F 93 is a valid start cut short, so it gives one replacement. C0 can
  // never start a sequence and A0 may not follow ED, so in those rows each byte is replaced by
  // itself: two and three replacements.
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x93\xBA", "caf\xC3\xA9 \xF0\x9F\x93\xBA"},
      {"caf\xE9", "caf\xEF\xBF\xBD"},                            // Latin-1
      {"\xE9t\xE9", "\xEF\xBF\xBDt\xEF\xBF\xBD"},                // Latin-1 twice
      {"\xF0\x9F\x93", "\xEF\xBF\xBD"},                          // cut-off sequence
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82x", "\xEF\xBF\xBDx"},                            // truncated, then ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text);
}

// 599 has no registered phrase and takes the fallback text; 100 shows that the phrases are not
// limited to error statuses.
TEST(StatusWithReason, UsesTheRegisteredPhraseOrSaysItIsUnknown) {
  EXPECT_EQ(status_with_reason(404), "404 Not Found");
  EXPECT_EQ(status_with_reason(403), "403 Forbidden");
  EXPECT_EQ(status_with_reason(401), "401 Unauthorized");
  EXPECT_EQ(status_with_reason(500), "500 Internal Server Error");
  EXPECT_EQ(status_with_reason(599), "599 <unknown status code>");
  EXPECT_EQ(status_with_reason(100), "100 Continue");
}

}  // namespace
}  // namespace orvane::fetch

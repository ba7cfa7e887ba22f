/*
 * Checks how a server's answers become a probe result, first by handing hand-built headers to
 * evaluate_probe_response, then by running probe_download against the fixture's server. The
 * fixture tests register routes on server_, probe a URL whose host name the fixture knows, and
 * compare both the result and the requests the server recorded. That record grows through a whole
 * test, so later checks look at its last request or at a difference of counts.
 */
#include "downloads/download_probe.hpp"

#include <gtest/gtest.h>

#include "downloads/downloads_test_support.hpp"

namespace orvane::downloads {
namespace {

namespace fs = std::filesystem;

namespace http = boost::beast::http;
using testing::TestReply;
using testing::TestRequest;

// Content-Range outranks Content-Length: a 206 with "bytes 0-0/5000" and a length of 1 gives 5000,
// since the 1 measures just the part sent. Without a Content-Range the plain length counts, as in
// the 206 row that gives 3. A 206 by itself proves range support unless Accept-Ranges says "none";
// a 200 needs Accept-Ranges to name bytes, in whatever letter case.
TEST(EvaluateProbeResponse, ReadsSizeRangesAndPlaylists) {
  struct Case {
    std::string url;
    unsigned status;
    std::vector<std::pair<http::field, std::string>> headers;
    bool supported;
    std::optional<std::string> reason;
    // Filled in even for an unsupported answer. A length of "0" is reported as 0 although its
    // reason is the missing length, while "12x" and 18446744073709551616, one more than 64 bits
    // hold, leave it empty.
    std::optional<std::uint64_t> length;
    bool ranges;
  };
  // Either sign of a playlist is enough: ".M3U8" in the URL, here inside the query and in
  // capitals, or the content type. The length of 80 is still reported beside this reason.
  const std::string hls = "HLS playlist URLs are not downloadable";
  const std::string missing = "Missing content length";
  const std::vector<Case> cases = {
      {"http://m/f.mp4", 200, {{http::field::content_length, "5000"}}, true, {}, 5000, false},
      {"http://m/f.mp4",
       206,
       {{http::field::content_range, "bytes 0-0/5000"}, {http::field::content_length, "1"}},
       true,
       {},
       5000,
       true},
      {"http://m/f.mp4",
       200,
       {{http::field::content_length, "+7"}, {http::field::accept_ranges, "Bytes"}},
       true,
       {},
       7,
       true},
      {"http://m/f.mp4",
       206,
       {{http::field::content_range, "bytes 0-0/9"}, {http::field::accept_ranges, "none"}},
       true,
       {},
       9,
       false},
      {"http://m/f.mp4", 206, {{http::field::content_length, "3"}}, true, {}, 3, true},
      {"http://m/f.mp4", 200, {{http::field::content_length, "0"}}, false, missing, 0, false},
      {"http://m/f.mp4", 200, {}, false, missing, {}, false},
      {"http://m/f.mp4", 200, {{http::field::content_length, "12x"}}, false, missing, {}, false},
      {"http://m/f.mp4",
       200,
       {{http::field::content_length, "18446744073709551616"}},
       false,
       missing,
       {},
       false},
      {"http://m/live.mp4?x=.M3U8",
       200,
       {{http::field::content_length, "80"}},
       false,
       hls,
       80,
       false},
      {"http://m/f.mp4",
       200,
       {{http::field::content_type, "application/vnd.apple.mpegurl"},
        {http::field::content_length, "80"}},
       false,
       hls,
       80,
       false},
  };
  for (const auto& c : cases) {
    http::fields headers;
    for (const auto& [name, value] : c.headers) headers.set(name, value);
    const auto result = evaluate_probe_response(c.url, c.status, headers);
    // EXPECT keeps the loop going after a mismatch, so one run shows every failing row.
    EXPECT_EQ(result.supported, c.supported) << c.url << " " << c.status;
    EXPECT_EQ(result.reason, c.reason) << c.url << " " << c.status;
    EXPECT_EQ(result.content_length, c.length) << c.url << " " << c.status;
    EXPECT_EQ(result.accepts_ranges, c.ranges) << c.url << " " << c.status;
  }

  http::fields validators;
  validators.set(http::field::etag, "\"abc\"");
  // The last two bytes are the UTF-8 form of an accented letter, which is not visible ASCII, so
  // the whole value counts as absent instead of being cut or converted. The ETag above keeps its
  // quotes, as they are part of the validator.
  validators.set(http::field::last_modified, "caf\xc3\xa9");
  validators.set(http::field::content_length, "1");
  const auto result = evaluate_probe_response("http://m/f", 200, validators);
  EXPECT_EQ(result.etag, "\"abc\"");
  EXPECT_EQ(result.last_modified, std::nullopt);
}

class DownloadProbe : public testing::DownloadsTest {
 protected:
  // Runs the coroutine to its end and returns its result, so tests can read the server's record
  // straight afterwards. No watch is passed, which leaves cancel requests out of these tests.
  std::expected<DownloadProbeResult, std::string> probe(const std::string& target) {
    return net::testing::run_awaitable(probe_download(target, network()));
  }
};

// Three servers in turn: one whose HEAD answer settles everything, one that refuses HEAD, and one
// that gives no length to either method.
TEST_F(DownloadProbe, AsksHeadFirstAndOneByteWhenHeadDoesNotTell) {
  serve_file("/film.mp4", 5000);
  auto answer = probe(url("media.test", "/film.mp4"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->supported);
  EXPECT_EQ(answer->content_length, 5000u);
  EXPECT_TRUE(answer->accepts_ranges);
  EXPECT_EQ(answer->etag, "\"v1\"");
  // A single request proves that no GET pass followed a sufficient HEAD. It is an ASSERT because
  // the lines below index the first element.
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].method, "HEAD");
  EXPECT_EQ(server_.requests()[0].header("user-agent"), "Mozilla/5.0 (compatible; Orvane/1.0)");

  // HEAD refused, then a redirect: the GET pass starts again at the probed URL and follows it.
  server_.route("/refuses-head", [this](const TestRequest& request) {
    // The refusal ends the HEAD pass without ending the probe; just the GET pass gets as far as
    // the redirect below.
    if (request.method == "HEAD") return TestReply{.status = 405};
    return TestReply{.status = 302, .headers = {{"Location", url("cdn.test", "/one-byte")}}};
  });
  server_.route("/one-byte", [](const TestRequest& request) {
    // The Range header has to survive the redirect to another host. EXPECT is needed here, since a
    // failing ASSERT returns without a value and this handler must return a reply.
    EXPECT_EQ(request.header("range"), "bytes=0-0");
    return TestReply{.status = 206, .headers = {{"Content-Range", "bytes 0-0/5000"}}, .body = "x"};
  });
  answer = probe(url("media.test", "/refuses-head"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->supported);
  // The 5000 is the total after the slash in Content-Range; the body itself holds one byte.
  EXPECT_EQ(answer->content_length, 5000u);
  EXPECT_TRUE(answer->accepts_ranges);

  // HEAD without a length: the GET pass decides, and finds none either.
  server_.route("/no-length", [](const TestRequest&) {
    // Chunked framing sends no Content-Length, so neither pass can learn the size.
    return TestReply{.body = "abc", .framing = TestReply::Framing::kChunked};
  });
  answer = probe(url("media.test", "/no-length"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_FALSE(answer->supported);
  EXPECT_EQ(answer->reason, "Missing content length");
  // A last request of GET shows that the HEAD answer was not taken as final.
  EXPECT_EQ(server_.requests().back().method, "GET");
}

// A refused address, a host that cannot be found and an HTTP failure are all ordinary answers with
// a reason, not errors of the call. The page can thus show the text as it stands.
TEST_F(DownloadProbe, AnswersUnsupportedForWhatCannotBeFetched) {
  const std::string kPrivateNetwork =
      "Download URL is not allowed: its server is on a private or local network, and downloads "
      "come only from servers on the internet";
  // With this route in place, a refusal for the hosts below comes from the check of the address
  // and not from an unknown path.
  server_.route("/film.mp4", [](const TestRequest&) { return TestReply{.body = "x"}; });
  server_.route("/gone", [](const TestRequest&) { return TestReply{.status = 404}; });
  // No standard phrase belongs to 599, which brings out the placeholder text in the expected
  // reason.
  server_.route("/odd", [](const TestRequest&) { return TestReply{.status = 599}; });
  struct Case {
    std::string url;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {url("private.test", "/film.mp4"), kPrivateNetwork},
      {url("loop.test", "/film.mp4"), kPrivateNetwork},
      {url("127.0.0.1", "/film.mp4"), kPrivateNetwork},
      {url("localhost", "/film.mp4"), kPrivateNetwork},
      {url("nowhere.test", "/film.mp4"),
       "Download URL is not allowed: its server could not be found"},
      {"ftp://media.test/film.mp4",
       "Download URL is not allowed: only http and https addresses can be downloaded"},
      {"not a url", "Download URL is not allowed: the address is not a web address"},
      {url("media.test", "/gone"), "HTTP 404 Not Found"},
      {url("media.test", "/odd"), "HTTP 599 <unknown status code>"},
  };
  for (const auto& c : cases) {
    auto answer = probe(c.url);
    // Stops at an error, because the next line dereferences the answer.
    ASSERT_TRUE(answer) << c.url << ": " << answer.error();
    // Comparing with a result that has just a reason also proves that the size, type, range
    // support and validators stay at their defaults.
    EXPECT_EQ(Json(*answer), Json(DownloadProbeResult{.reason = c.reason})) << c.url;
  }
}

// A target that is refused after a redirect is an error with a short text, whereas the same host
// asked for directly gives an unsupported answer with the full reason.
TEST_F(DownloadProbe, ChecksEveryRedirect) {
  server_.route("/to-loopback", [this](const TestRequest&) {
    return TestReply{.status = 302, .headers = {{"Location", url("loop.test", "/film.mp4")}}};
  });
  // 304 lies among the 3xx codes but carries no Location, so the probe reports a redirect without
  // a target.
  server_.route("/not-modified", [](const TestRequest&) { return TestReply{.status = 304}; });
  // Counts down through the query: "/hop?left=2" leads to left=1, then to left=0, which answers
  // with a body. The Location is a bare path, so the probe must also resolve it against the
  // current URL.
  server_.route("/hop", [](const TestRequest& request) {
    const int left = std::stoi(request.target.substr(request.target.find('=') + 1));
    if (left == 0) return TestReply{.body = "x"};
    return TestReply{.status = 301,
                     .headers = {{"Location", "/hop?left=" + std::to_string(left - 1)}}};
  });
  EXPECT_EQ(probe(url("media.test", "/to-loopback")),
            std::unexpected(std::string("Download URL is not allowed")));
  EXPECT_EQ(probe(url("media.test", "/not-modified")),
            std::unexpected(std::string("redirect location is missing")));
  // Eight redirects arrive; nine do not, in either pass.
  auto arrived = probe(url("media.test", "/hop?left=8"));
  ASSERT_TRUE(arrived) << arrived.error();
  EXPECT_TRUE(arrived->supported);
  // Earlier probes in this test are in the same record, so the count is taken as a difference.
  const auto before = server_.requests().size();
  EXPECT_EQ(probe(url("media.test", "/hop?left=10")),
            std::unexpected(std::string("too many redirects")));
  // Each pass sends nine requests, the first and eight followed redirects, from left=10 down to
  // left=2, and gives up on the ninth redirect. Running out in the HEAD pass does not end the
  // probe: the GET pass starts over, and 9 + 9 makes 18.
  EXPECT_EQ(server_.requests().size() - before, 18u);
}

}  // namespace
}  // namespace orvane::downloads

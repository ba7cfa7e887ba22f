/*
 * Tests GuideDownloads through a local HTTP server, from opening a URL to the last batch. One test
 * generates a guide larger than fetch_url's body limit and checks which programmes come through
 * and how they are split into batches; the other checks the error texts and that an ended or
 * closed download can no longer be read. The fixture's read_guide plays the part of the page: it
 * opens, reads until done and collects the programmes and the size of each batch.
 */
#include "fetch/guide_download.hpp"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include "fetch/testing/gzip.hpp"
#include "net/testing/run_awaitable.hpp"
#include "net/testing/stand_in_network.hpp"
#include "net/testing/test_http_server.hpp"

namespace orvane::fetch {
namespace {

namespace asio = boost::asio;
using net::testing::run_awaitable;
using net::testing::TestHttpServer;
using net::testing::TestReply;
using net::testing::TestRequest;
using testing::gzip;

// Writes the time in UTC to match the fixed +0000 offset; 0 gives "19700101000000 +0000".
std::string xmltv_time(std::int64_t seconds) {
  const std::time_t t = seconds;
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S +0000", &utc);
  return text;
}

// A week of hourly programmes for each channel, from three days ago: 25 of each channel end
// after now and start within the next day, whatever the minute now is. Titles are ISO-8859-1.
std::string week_of_guide(int channels, std::int64_t now) {
  // Rounds down to the full hour and goes back 72 hours. If now is 10:20, hour 72 starts at 10:00
  // and is still running, and hour 96 starts at 10:00 tomorrow, within the day. Hour 97 starts too
  // late, so 72 to 96 make 25.
  const std::int64_t first = now - now % 3600 - 72 * 3600;
  std::string text = "<tv>\n";
  for (int channel = 0; channel < channels; ++channel) {
    for (int hour = 0; hour < 168; ++hour) {
      const std::int64_t start = first + hour * 3600;
      text += "<programme start=\"" + xmltv_time(start) + "\" stop=\"" + xmltv_time(start + 3600) +
              "\" channel=\"ch" + std::to_string(channel) + "\"><title>\xa3 " +
              std::to_string(hour) + "</title><desc>" + std::string(40, 'x') +
              "</desc></programme>\n";
    }
  }
  return text + "</tv>\n";
}

// The sizes are recorded apart from the programmes, since joining the batches loses where each one
// ended.
struct ReadGuide {
  std::vector<GuideProgramme> programmes;
  std::vector<std::size_t> batch_sizes;
};

// The hosts the test server stands in for pass the real target check, as in the fetch_url tests.
class GuideDownloadTest : public ::testing::Test {
 protected:
  // Must be declared before downloads_, whose initializer takes the pool's executor twice: for the
  // target check and for reading the guide.
  asio::thread_pool blocking_{2};
  GuideDownloads downloads_{
      FetchEnvironment{.check_target =
                           [blocking = blocking_.get_executor()](const std::string& url) {
                             return net::testing::check_through_stand_ins(url, true, blocking);
                           },
                       .tls = nullptr},
      blocking_.get_executor()};

  // Opens and reads to the end in one run, as the page does over several calls.
  std::expected<ReadGuide, std::string> read_guide(const std::string& url) {
    // The coroutine uses the lambda's captures by reference. The lambda is a temporary that lives
    // to the end of this statement, and run_awaitable returns the result within it.
    return run_awaitable([&]() -> asio::awaitable<std::expected<ReadGuide, std::string>> {
      auto opened = co_await downloads_.open(url, 30'000);
      if (!opened) co_return std::unexpected(opened.error());
      ReadGuide result;
      for (;;) {
        auto batch = co_await downloads_.read(opened->id);
        if (!batch) co_return std::unexpected(batch.error());
        // Recorded before the check for done, so the last batch, which may be short, is counted as
        // well.
        result.batch_sizes.push_back(batch->programmes.size());
        std::ranges::move(batch->programmes, std::back_inserter(result.programmes));
        if (batch->done) break;
      }
      co_return result;
    }());
  }

  std::string url(const std::string& path) { return server_.origin("media.test") + path; }

  TestHttpServer server_;
};

TEST_F(GuideDownloadTest, ReadsAGzippedGuidePastTheTextLimitAndHandsOnItsKeptProgrammesInBatches) {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  // 4,200 channels of 168 hours make 705,600 programmes, enough for the text to pass the limit
  // that the next assertion checks.
  const int channels = 4'200;
  const std::string xml = week_of_guide(channels, now);
  ASSERT_GT(xml.size(), kFetchBodyLimit);
  const std::string body = gzip(xml);
  server_.route("/guide.xml.gz", [&](const TestRequest&) {
    // No XML declaration: the encoding comes from the answer's content type.
    return TestReply{.headers = {{"Content-Type", "text/xml; charset=ISO-8859-1"}},
                     .body = body,
                     .framing = TestReply::Framing::kChunked};
  });
  auto read = read_guide(url("/guide.xml.gz"));
  ASSERT_TRUE(read) << read.error();
  // 25 for each of 4,200 channels is 105,000, which makes 53 batches: 52 of 2,000 and a last one
  // of 1,000. The first and last channel ids show that the order of the guide is kept.
  EXPECT_EQ(read->programmes.size(), 25u * channels);
  EXPECT_EQ(read->programmes.front().channel_id, "ch0");
  EXPECT_EQ(read->programmes.back().channel_id, "ch" + std::to_string(channels - 1));
  // The guide holds the pound sign as the single byte A3, which is not valid UTF-8 by itself.
  // Finding it here as U+00A3 shows that the charset of the content type reached the reader.
  EXPECT_TRUE(read->programmes.front().title.starts_with("\u00a3 "))
      << read->programmes.front().title;
  // Full batches but the last, whatever a piece of the body held.
  ASSERT_EQ(read->batch_sizes.size(),
            (read->programmes.size() + kGuideBatchProgrammes - 1) / kGuideBatchProgrammes);
  for (std::size_t i = 0; i + 1 < read->batch_sizes.size(); ++i)
    EXPECT_EQ(read->batch_sizes[i], kGuideBatchProgrammes);
}

TEST_F(GuideDownloadTest, FailsWithTheTextsTheUserIsShownAndForgetsEndedDownloads) {
  server_.route("/login", [](const TestRequest&) {
    return TestReply{.headers = {{"Content-Type", "text/html"}},
                     .body = "<!DOCTYPE html><html><body>Log in</body></html>"};
  });
  // Announces 100,000 bytes and sends a few dozen, so the body breaks off early. That must be
  // reported as an unreachable guide, not as a short but complete one.
  server_.route("/cut-short.xml", [](const TestRequest&) {
    return TestReply{.body = "<tv><programme start=\"20240101000000\">",
                     .announced_length = 100'000};
  });
  server_.route("/broken.xml.gz", [](const TestRequest&) {
    // The length is given because the literal contains a zero byte; without it the string would
    // end after three bytes.
    return TestReply{.body = std::string("\x1f\x8b\x08\x00\x09\x09\x09\x09", 8)};
  });
  // The missing guide already fails in open, with fetch_url's text. The login page opens normally
  // and fails when it is read, with a text meant for the user.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/missing.xml", "HTTP 404 Not Found from " + url("/missing.xml")},
      {"/login", std::string(kGuideWebPageMessage)},
      {"/cut-short.xml", std::string(kGuideUnreachableMessage)},
      {"/broken.xml.gz", std::string(kGuideInvalidMessage)},
  };
  for (const auto& [path, failure] : cases) {
    EXPECT_EQ(read_guide(url(path)), std::unexpected(failure)) << path;
  }

  auto reread = run_awaitable([&]() -> asio::awaitable<std::vector<std::string>> {
    std::vector<std::string> failures;
    // The first round ends the download by a read that fails, the second by close. Either way the
    // id must be forgotten, so the read that follows finds nothing open.
    for (bool close_first : {false, true}) {
      auto opened = co_await downloads_.open(url("/login"), 5000);
      // Returning open's error as the whole result makes the comparison below print it if the
      // server could not be reached.
      if (!opened) co_return std::vector<std::string>{opened.error()};
      if (close_first)
        downloads_.close(opened->id);
      else
        (void)co_await downloads_.read(opened->id);
      auto again = co_await downloads_.read(opened->id);
      failures.push_back(again ? "read" : again.error());
    }
    co_return failures;
  }());
  EXPECT_EQ(reread,
            (std::vector<std::string>{"guide download is not open", "guide download is not open"}));
}

}  // namespace
}  // namespace orvane::fetch

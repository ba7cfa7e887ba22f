#include "fetch/guide_download.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <boost/asio/thread_pool.hpp>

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

std::string decode_base64(const std::string& text) {
  std::string out(3 * text.size() / 4, '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  out.resize(static_cast<std::size_t>(written) - (text.ends_with("==")  ? 2
                                                  : text.ends_with("=") ? 1
                                                                        : 0));
  return out;
}

struct Downloaded {
  OpenedGuide opened;
  std::string body;
  std::size_t largest_piece = 0;
};

// The hosts the test server stands in for pass the real target check, as in the fetch_url tests.
class GuideDownloadTest : public ::testing::Test {
 protected:
  asio::thread_pool blocking_{2};
  GuideDownloads downloads_{
      FetchEnvironment{.check_target =
                           [blocking = blocking_.get_executor()](const std::string& url) {
                             return net::testing::check_through_stand_ins(url, true, blocking);
                           },
                       .tls = nullptr}};

  // Opens and reads to the end in one run, as the page does over several calls.
  std::expected<Downloaded, std::string> download(const std::string& url) {
    return run_awaitable([&]() -> asio::awaitable<std::expected<Downloaded, std::string>> {
      auto opened = co_await downloads_.open(url, 5000);
      if (!opened) co_return std::unexpected(opened.error());
      Downloaded result{*opened, {}, 0};
      for (;;) {
        auto piece = co_await downloads_.read(opened->id);
        if (!piece) co_return std::unexpected(piece.error());
        const std::string bytes = decode_base64(piece->data);
        result.largest_piece = std::max(result.largest_piece, bytes.size());
        result.body += bytes;
        if (piece->done) break;
      }
      co_return result;
    }());
  }

  TestHttpServer server_;
};

TEST_F(GuideDownloadTest, ReadsABodyPastTheTextLimitInPiecesWithItsBytesAsTheyCame) {
  const std::string gzip_head("\x1f\x8b\x08\x00\xff\xfe\x00", 7);
  server_.route("/small.xml.gz", [&](const TestRequest&) {
    return TestReply{.headers = {{"Content-Type", "application/x-gzip"}}, .body = gzip_head};
  });
  server_.route("/big.xml", [](const TestRequest&) {
    return TestReply{.generated_size = kFetchBodyLimit + 3,
                     .framing = TestReply::Framing::kChunked};
  });
  auto small = download(server_.origin("media.test") + "/small.xml.gz");
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small->body, gzip_head);
  EXPECT_EQ(small->opened.content_type, "application/x-gzip");

  auto big = download(server_.origin("media.test") + "/big.xml");
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big->body.size(), kFetchBodyLimit + 3);
  EXPECT_EQ(big->opened.content_type, std::nullopt);
  // A piece ends with the first chunk that fills it, so it never holds much more than its size.
  EXPECT_LE(big->largest_piece, 2 * kGuidePieceBytes);
  EXPECT_GE(big->largest_piece, kGuidePieceBytes);
}

TEST_F(GuideDownloadTest, FailsAsFetchUrlDoesAndForgetsFinishedAndClosedDownloads) {
  server_.route("/page", [](const TestRequest&) { return TestReply{.body = "x"}; });
  EXPECT_EQ(download(server_.origin("media.test") + "/missing"),
            std::unexpected(std::string("HTTP 404 Not Found from " + server_.origin("media.test") +
                                        "/missing")));
  auto finished = download(server_.origin("media.test") + "/page");
  ASSERT_TRUE(finished);
  auto again = run_awaitable(downloads_.read(finished->opened.id));
  EXPECT_EQ(again, std::unexpected(std::string("guide download is not open")));

  auto closed = run_awaitable([&]() -> asio::awaitable<std::expected<GuidePiece, std::string>> {
    auto opened = co_await downloads_.open(server_.origin("media.test") + "/page", 5000);
    if (!opened) co_return std::unexpected(opened.error());
    downloads_.close(opened->id);
    co_return co_await downloads_.read(opened->id);
  }());
  EXPECT_EQ(closed, std::unexpected(std::string("guide download is not open")));
}

}  // namespace
}  // namespace orvane::fetch

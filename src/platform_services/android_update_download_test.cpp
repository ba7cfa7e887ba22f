/*
 * Runs the real download coroutine against an HTTPS server inside the test and checks four
 * outcomes: the answer, the files left in the updates folder, the requests that reached the server
 * and the progress events. The fixture joins these parts: its resolver and TLS context lead the
 * product's name to the local server, and its event emitter collects payloads under a mutex. A
 * test registers routes first, then downloads, then reads the saved file, the request list and the
 * collected events. The last test leaves the fixture out and calls the command by name, to check
 * how its JSON arguments are decoded.
 */
#include "platform_services/android_update_download.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <mutex>
#include <vector>

#include "net/testing/run_awaitable.hpp"
#include "net/testing/test_http_server.hpp"
#include "platform_services/testing/command_test_support.hpp"

namespace orvane::platform_services {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using common::Json;
using net::testing::run_awaitable;
using net::testing::TestCa;
using net::testing::TestHttpServer;
using net::testing::TestReply;
using net::testing::TestRequest;
using testing::ScratchFolder;

using Answer = std::expected<std::string, std::string>;

// The trailing slash matters: tests append a bare file name, and a relative Location such as
// "r1.apk" resolves to a sibling under this same folder.
constexpr const char* kPackages = "https://orvane.tv/downloads/orvane/";

// Gives the digest as 64 lowercase hex digits, two for each of the 32 bytes, high half first: the
// byte 0xAF becomes "af". Tests use it to work out the expected digest from the same bytes they
// serve.
std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

// Used to pass a digest in capitals, which the download has to accept as equal. The cast to
// unsigned char is needed because std::toupper is undefined for negative char values.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// More than one read's worth, in a pattern a truncation or reordering would show.
std::string package_bytes(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  // The product is reduced before the seed is added, so the offsets run 0, 31, 62 and so on, with
  // i = 9 giving 279 % 251 = 28. As 251 is prime, the pattern repeats only every 251 bytes, which
  // does not line up with power-of-two buffer sizes, so a swapped or repeated block changes the
  // content. Different seeds give different packages.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 31 % 251);
  return bytes;
}

// The Location is passed on exactly as written, so a test can send a relative, foreign or
// plain-HTTP target and leave the judgement to the download.
TestReply redirect_to(std::string location) {
  return TestReply{.status = 302, .headers = {{"Location", std::move(location)}}};
}

// The product's server is the test's own HTTPS server: the download's resolver points
// orvane.tv:443 at it, and its TLS context trusts only the test's authority. The URL rule is
// the shipped one.
class AndroidUpdateDownload : public ::testing::Test {
 protected:
  AndroidUpdateDownload() {
    // Collects every payload for progress() and reports success to the emitter's caller. The lock
    // allows for events raised on a thread other than the one running the test.
    app_.set_event_emitter([this](std::string_view event, const Json& payload) {
      std::lock_guard lock(mutex_);
      EXPECT_EQ(event, "update:progress");
      progress_.push_back(payload);
      return std::expected<void, std::string>{};
    });
  }

  // Builds a fresh environment for each download. Only the address is swapped: the certificate is
  // issued for orvane.tv, so the name in the URL still has to match it. The port is captured by
  // value, so the resolver does not depend on this call's locals.
  UpdateDownloadEnvironment environment() {
    auto tls = net::make_tls_client_context(ca_.certificate_pem());
    EXPECT_TRUE(tls.has_value());
    const auto port = server_.port();
    return {
        .resolve = [port](const std::string& host, std::uint16_t asked_port)
            -> asio::awaitable<std::expected<std::vector<asio::ip::tcp::endpoint>, std::string>> {
          // A redirect that got past the URL rule with another host or port would fail here, even
          // if the local server could have answered it.
          EXPECT_EQ(host, "orvane.tv");
          EXPECT_EQ(asked_port, 443);
          co_return std::vector{asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)};
        },
        .tls = *tls,
    };
  }

  // Blocks until the download has answered, so files, requests and events can be examined straight
  // afterwards.
  Answer download(const std::string& url, std::optional<std::string> sha256) {
    return run_awaitable(download_update(app_, url, std::move(sha256), environment()));
  }

  fs::path updates() const { return scratch_.path() / "cache" / "updates"; }

  // With the error code given, a folder that does not exist yields an empty list instead of an
  // exception. The names are sorted because directory order is unspecified and the tests compare
  // whole lists.
  std::vector<std::string> files_in_updates() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(updates(), ignored)) {
      names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
  }

  // Hands over the events and empties the collection, so a call between two downloads separates
  // their events.
  std::vector<Json> progress() {
    std::lock_guard lock(mutex_);
    return std::exchange(progress_, {});
  }

  // Declaration order counts here: the server's certificate is issued by ca_, and the app's
  // folders lie in scratch_, so both must be constructed before their users.
  TestCa ca_;
  TestHttpServer server_{ca_.issue({"orvane.tv"})};
  ScratchFolder scratch_;
  shell::App app_{testing::scratch_folders(scratch_), {.async = 1, .blocking = 1}};
  std::mutex mutex_;
  std::vector<Json> progress_;
};

TEST_F(AndroidUpdateDownload, FollowsEightRedirectsAndSavesTheCheckedPackage) {
  const std::string package = package_bytes(300'000, 'a');
  // Relative, root-relative and absolute Locations, the last with the default port written out.
  const char* locations[] = {"r1.apk",
                             "/downloads/orvane/r2.apk",
                             "https://orvane.tv/downloads/orvane/r3.apk",
                             "r4.apk",
                             "r5.apk",
                             "r6.apk",
                             "r7.apk",
                             "https://orvane.tv:443/downloads/orvane/r8.apk"};
  // Route r0 answers with locations[0], which names r1, and so on until r7 names r8, the only
  // route that serves a body. That makes eight redirects.
  for (int i = 0; i < 8; ++i) {
    server_.route("/downloads/orvane/r" + std::to_string(i) + ".apk",
                  [location = std::string(locations[i])](const TestRequest&) {
                    return redirect_to(location);
                  });
  }
  server_.route("/downloads/orvane/r8.apk",
                [&](const TestRequest&) { return TestReply{.body = package}; });

  // The digest is given in capitals, so the test also shows that the comparison ignores letter
  // case.
  const auto answer = download(std::string(kPackages) + "r0.apk", upper(sha256_hex(package)));

  const fs::path saved = updates() / "orvane-update.apk";
  ASSERT_EQ(answer, Answer(saved.string()));
  EXPECT_EQ(testing::read_text_file(saved), package);
  // The saved package must be the only file, so a temporary file left behind after success would
  // fail the test.
  EXPECT_EQ(files_in_updates(), std::vector<std::string>{"orvane-update.apk"});
  const auto requests = server_.requests();
  // Eight redirects plus the final answer make nine requests. The loop case further down shows
  // that one more redirect is refused.
  ASSERT_EQ(requests.size(), 9u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("user-agent"), std::nullopt);
  }
  // One event per piece, in order, each with the declared length.
  const auto events = progress();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().begin().key(), "bytesDownloaded");
  // Starting at 0 with a strict comparison rules out an event for zero bytes as well as repeated
  // or falling counts. The last count has to reach the full 300,000.
  std::uint64_t previous = 0;
  for (const auto& event : events) {
    EXPECT_GT(event["bytesDownloaded"].get<std::uint64_t>(), previous);
    previous = event["bytesDownloaded"].get<std::uint64_t>();
    EXPECT_EQ(event["bytesTotal"], Json(package.size()));
  }
  EXPECT_EQ(previous, package.size());
}

TEST_F(AndroidUpdateDownload, ReplacesTheSavedPackageAndReportsAnUnknownLength) {
  const std::string first = package_bytes(1000, 'f');
  const std::string second = package_bytes(70'000, 's');
  server_.route("/downloads/orvane/first.apk",
                [&](const TestRequest&) { return TestReply{.body = first}; });
  server_.route("/downloads/orvane/second.apk", [&](const TestRequest&) {
    // A chunked answer declares no length in advance, which is why the total in each event is
    // expected to be null.
    return TestReply{.body = second, .framing = TestReply::Framing::kChunked};
  });
  ASSERT_TRUE(download(std::string(kPackages) + "first.apk", sha256_hex(first)));
  // Drops the first download's events. Their total is a number, and would fail the null check
  // below.
  progress();
  ASSERT_TRUE(download(std::string(kPackages) + "second.apk", sha256_hex(second)));
  EXPECT_EQ(testing::read_text_file(updates() / "orvane-update.apk"), second);
  const auto events = progress();
  ASSERT_FALSE(events.empty());
  for (const auto& event : events) EXPECT_EQ(event["bytesTotal"], Json(nullptr));
  EXPECT_EQ(events.back()["bytesDownloaded"], Json(second.size()));
}

TEST_F(AndroidUpdateDownload, FailuresLeaveTheEarlierPackageAndNoPartFile) {
  const std::string earlier = "the package of an earlier download";
  // Stands in place before the first case and is compared after each one, so a failure at any
  // stage must leave it untouched.
  testing::write_text_file(updates() / "orvane-update.apk", earlier);
  const std::string body = package_bytes(5000, 'p');
  const std::string digest = sha256_hex(body);
  server_.route("/downloads/orvane/ok.apk",
                [&](const TestRequest&) { return TestReply{.body = body}; });
  server_.route("/downloads/orvane/elsewhere.apk", [](const TestRequest&) {
    return redirect_to("https://mirror.example/downloads/orvane/a.apk");
  });
  server_.route("/downloads/orvane/plain.apk", [](const TestRequest&) {
    return redirect_to("http://orvane.tv/downloads/orvane/a.apk");
  });
  server_.route("/downloads/orvane/nowhere.apk",
                [](const TestRequest&) { return TestReply{.status = 301}; });
  server_.route("/downloads/orvane/loop.apk",
                [](const TestRequest&) { return redirect_to("loop.apk"); });
  server_.route("/downloads/orvane/broken.apk",
                [](const TestRequest&) { return TestReply{.status = 500}; });

  // One row of the table; `requests` is the number this row alone causes. The digest rows cover 63
  // digits, 65 digits, and 64 characters starting with "g" or a space, so neither trimming nor a
  // mere length check would pass. The redirect rows expect one request, because a refused target
  // is never asked for. The loop row expects nine: the first request and eight followed redirects,
  // with the ninth redirect refused. missing.apk has no route and relies on the server's 404.
  struct Case {
    std::string url;
    std::optional<std::string> sha256;
    std::string error;
    std::size_t requests;
  };
  const std::string ok = std::string(kPackages) + "ok.apk";
  const Case cases[] = {
      // Checked before anything is sent.
      {"https://orvane.tv/downloads/orvane/ok.APK", digest, "Update URL is not allowed", 0},
      {"orvane.tv/downloads/orvane/ok.apk", digest, "Invalid update URL", 0},
      {ok, std::nullopt, "Missing APK SHA-256", 0},
      {ok, digest.substr(1), "Invalid APK SHA-256", 0},
      {ok, digest + "0", "Invalid APK SHA-256", 0},
      {ok, "g" + digest.substr(1), "Invalid APK SHA-256", 0},
      {ok, " " + digest.substr(1), "Invalid APK SHA-256", 0},
      // Every redirect target passes the same rule.
      {std::string(kPackages) + "elsewhere.apk", digest, "Update URL is not allowed", 1},
      {std::string(kPackages) + "plain.apk", digest, "Update URL is not allowed", 1},
      {std::string(kPackages) + "nowhere.apk", digest, "redirect location is missing", 1},
      {std::string(kPackages) + "loop.apk", digest, "too many redirects", 9},
      {std::string(kPackages) + "missing.apk", digest,
       "Failed to download update: HTTP status client error (404 Not Found)", 1},
      {std::string(kPackages) + "broken.apk", digest,
       "Failed to download update: HTTP status server error (500 Internal Server Error)", 1},
      {ok, sha256_hex("other bytes"), "Downloaded APK SHA-256 mismatch", 1},
  };
  // The server's request list grows over the whole test, so each case is measured as the
  // difference from the count after the previous one.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(download(c.url, c.sha256), std::unexpected(c.error)) << c.url;
    EXPECT_EQ(server_.requests().size() - sent, c.requests) << c.url;
    sent = server_.requests().size();
    EXPECT_EQ(testing::read_text_file(updates() / "orvane-update.apk"), earlier) << c.url;
    EXPECT_EQ(files_in_updates(), std::vector<std::string>{"orvane-update.apk"}) << c.url;
  }
}

// Starts both downloads on one io_context and records requests and answers in a single log, whose
// order shows whether the calls overlapped.
TEST_F(AndroidUpdateDownload, ASecondCallStartsOnlyAfterTheFirstHasAnswered) {
  std::mutex log_mutex;
  std::vector<std::string> log;
  auto note = [&](std::string line) {
    std::lock_guard lock(log_mutex);
    log.push_back(std::move(line));
  };
  const std::string body = "package";
  // The first answer is held back so that, were the calls not serialised, the second's request
  // and answer would come first.
  server_.route("/downloads/orvane/first.apk", [&](const TestRequest&) {
    note("request first");
    return TestReply{.body = body, .delay = std::chrono::milliseconds(300)};
  });
  server_.route("/downloads/orvane/second.apk", [&](const TestRequest&) {
    note("request second");
    return TestReply{.body = body};
  });
  asio::io_context io;
  for (const std::string name : {"first", "second"}) {
    asio::co_spawn(io,
                   download_update(app_, std::string(kPackages) + name + ".apk", sha256_hex(body),
                                   environment()),
                   [&, name](std::exception_ptr failure, Answer answer) {
                     EXPECT_FALSE(failure);
                     EXPECT_TRUE(answer.has_value()) << answer.error();
                     note("answer " + name);
                   });
  }
  // Returns once both downloads have answered, so the log is complete when it is compared.
  io.run();
  EXPECT_EQ(log, (std::vector<std::string>{"request first", "answer first", "request second",
                                           "answer second"}));
}

TEST(DownloadAndroidUpdateCommand, ReachesItsHandlerWithoutADigest) {
  ScratchFolder scratch;
  shell::App app(testing::scratch_folders(scratch), {.async = 1, .blocking = 1});
  // A JSON member without its braces, so each call can close the object at once or append a
  // `sha256` member first.
  const std::string url = R"("url":"https://orvane.tv/downloads/orvane/a.apk")";
  // An absent digest and a null one both get through argument decoding and are turned down by the
  // download itself, before any request. A number or a missing `url` fails in decoding, with the
  // argument named in the message.
  EXPECT_EQ(testing::call_command(app, "download_android_update", "{" + url + "}"),
            std::unexpected(Json("Missing APK SHA-256")));
  EXPECT_EQ(testing::call_command(app, "download_android_update", "{" + url + R"(,"sha256":null})"),
            std::unexpected(Json("Missing APK SHA-256")));
  EXPECT_EQ(testing::call_command(app, "download_android_update", "{" + url + R"(,"sha256":5})"),
            std::unexpected(Json("invalid args `sha256` for command `download_android_update`: "
                                 "invalid type: integer `5`, expected a string")));
  EXPECT_EQ(testing::call_command(app, "download_android_update", R"({"sha256":"x"})"),
            std::unexpected(Json("invalid args `url` for command `download_android_update`: "
                                 "command download_android_update missing required key url")));
}

}  // namespace
}  // namespace orvane::platform_services

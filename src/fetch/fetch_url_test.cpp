/*
 * Runs fetch_url end to end against a local HTTP server and compares the answer, or the exact
 * error text, with what is expected. The fixture owns the server and a small thread pool; its
 * fetch helper builds the environment, runs the coroutine to its end and hands back a plain
 * expected value. A test registers its routes first, then fetches, and may then read the requests
 * the server recorded. The TLS test stands outside the fixture because each of its cases needs a
 * server with its own certificate.
 */
#include "fetch/fetch_url.hpp"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include "net/target_check.hpp"
#include "net/testing/refusing_port.hpp"
#include "net/testing/run_awaitable.hpp"
#include "net/testing/stand_in_network.hpp"
#include "net/testing/test_http_server.hpp"

namespace std {
// Readable failures: gtest would print these as raw bytes.
inline void PrintTo(const expected<string, string>& answer, ostream* out) {
  *out << (answer ? "answer \"" + *answer + "\"" : "error \"" + answer.error() + "\"");
}
}  // namespace std

namespace orvane::fetch {
namespace {

namespace asio = boost::asio;
using net::testing::RefusingPort;
using net::testing::run_awaitable;
using net::testing::TestCa;
using net::testing::TestHttpServer;
using net::testing::TestReply;
using net::testing::TestRequest;
using net::testing::check_through_stand_ins;

// gtest builds a new fixture for each test, so routes and recorded requests never carry over.
// Members are destroyed in reverse order: the server goes first, then the pool whose executor the
// target checks hold.
class FetchUrl : public ::testing::Test {
 protected:
  // The check captures an executor, not the pool, so an environment must not be used after
  // blocking_ is gone. A null TLS context leaves trust to the system store, as the last case of
  // the TLS test relies on.
  FetchEnvironment environment(net::TlsClientContext tls = nullptr) {
    return {.check_target =
                [blocking = blocking_.get_executor()](const std::string& url) {
                  return check_through_stand_ins(url, true, blocking);
                },
            .tls = std::move(tls)};
  }

  // Returns after the coroutine has finished, so server_.requests() can be read straight
  // afterwards. The arguments are taken by value, which lets a test pass the const entries of its
  // case table.
  std::expected<std::string, std::string> fetch(FetchUrlArgs args,
                                                net::TlsClientContext tls = nullptr) {
    return run_awaitable(fetch_url(std::move(args), environment(std::move(tls))));
  }

  // The path must bring its own leading slash; an empty path gives the bare origin, which the
  // failure status test uses as a prefix.
  std::string url(const std::string& host, const std::string& path) const {
    return server_.origin(host) + path;
  }

  asio::thread_pool blocking_{2};
  TestHttpServer server_;
};

// The location is sent as given, relative, absolute or malformed, so that resolving or refusing it
// is left to fetch_url.
TestReply redirect_to(std::string location, unsigned status = 302) {
  return TestReply{.status = status, .headers = {{"Location", std::move(location)}}};
}

TEST_F(FetchUrl, MethodAndBodyRulesComeBeforeTheNetwork) {
  // Echoes what reached the server as method:body:length, with "-" when no Content-Length was
  // sent. "Post" with the body "a=1" must therefore come back as "POST:a=1:3".
  server_.route("/echo", [](const TestRequest& request) {
    return TestReply{.body = request.method + ":" + request.body + ":" +
                             request.header("content-length").value_or("-")};
  });
  struct Case {
    std::optional<std::string> method;
    std::optional<std::string> body;
    // False swaps in a URL that cannot be parsed. The case still expects the error about the body,
    // which shows that the method and body rules are applied before the URL is looked at.
    bool valid_url;
    std::expected<std::string, std::string> expected;
  };
  // Letter case in a method is forgiven but a leading space is not. An empty body counts as none
  // for GET, while a POST without a body still announces length 0. The answer to HEAD is empty
  // because HTTP sends no body with it.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, true, "GET::-"},
      {"get", "", true, "GET::-"},
      {"Post", "a=1", true, "POST:a=1:3"},
      {"POST", std::nullopt, true, "POST::0"},
      {"head", std::nullopt, true, ""},
      {" GET", std::nullopt, true, std::unexpected("fetch_url method must be GET, HEAD, or POST")},
      {"GET", "x", false, std::unexpected("fetch_url body is not allowed for GET or HEAD")},
      {"HEAD", "x", true, std::unexpected("fetch_url body is not allowed for GET or HEAD")},
  };
  for (const auto& c : cases) {
    auto answer = fetch({.url = c.valid_url ? url("media.test", "/echo") : "not a url",
                         .method = c.method,
                         .body = c.body});
    EXPECT_EQ(answer, c.expected) << c.method.value_or("<none>") << " "
                                  << c.body.value_or("<none>");
  }
}

TEST_F(FetchUrl, FollowsEightRedirectsAndRefusesTheNinth) {
  // Each hop's Location is relative, with dot segments, and must be resolved against the last.
  server_.route("/a/hop", [](const TestRequest& request) {
    // The target still holds its query, so the number after the first '=' is the count of
    // redirects left to give.
    int left = std::stoi(request.target.substr(request.target.find('=') + 1));
    if (left == 0) return TestReply{.body = "arrived"};
    // Odd counts answer 301 and even ones 307, so both kinds are followed within one chain. From
    // /a/hop, "../a/./hop" resolves back to /a/hop.
    return redirect_to("../a/./hop?left=" + std::to_string(left - 1), left % 2 ? 301 : 307);
  });
  // Starting at 8, the server gives eight redirects and then the body at 0, which makes nine
  // requests.
  EXPECT_EQ(fetch({.url = url("media.test", "/a/hop?left=8")}), "arrived");
  EXPECT_EQ(server_.requests().size(), 9u);

  EXPECT_EQ(fetch({.url = url("media.test", "/a/hop?left=9")}),
            std::unexpected(std::string("too many redirects")));
  // Starting at 9, the requests carry 9 down to 1 and the ninth is answered with a ninth redirect.
  // That one is refused without being followed, so nine requests join the earlier nine and left=0
  // is never asked for.
  EXPECT_EQ(server_.requests().size(), 18u);
}

// The chain goes from media.test to cdn.test and back. All three hops share one server and port,
// so the host name alone makes the middle origin differ.
TEST_F(FetchUrl, SendsCredentialsOnlyToTheRequestedOrigin) {
  const std::uint16_t port = server_.port();
  server_.route("/start", [port](const TestRequest&) {
    return redirect_to("http://cdn.test:" + std::to_string(port) + "/elsewhere");
  });
  // Returning to the first host must bring the credentials back: each hop is compared with the
  // origin first asked for, not with the hop before it.
  server_.route("/elsewhere", [port](const TestRequest&) {
    return redirect_to("http://media.test:" + std::to_string(port) + "/back");
  });
  server_.route("/back", [](const TestRequest&) { return TestReply{.body = "done"}; });
  // Authorization and X-Plex-Token are tied to the origin, and Accept goes everywhere. Cookie and
  // Range are not in the table of forwarded names, and the caller's User-Agent must give way to
  // kFetchUserAgent.
  auto answer = fetch({.url = url("media.test", "/start"),
                       .headers = FetchHeaders{{"Authorization", "Bearer secret"},
                                               {"X-Plex-Token", "plex"},
                                               {"Accept", "text/plain"},
                                               {"User-Agent", "spoofed"},
                                               {"Cookie", "a=b"},
                                               {"Range", "bytes=0-1"}}});
  ASSERT_EQ(answer, "done");
  auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 3u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Index 1 is the cdn.test hop, the one request that must arrive without credentials.
    const bool first_origin = i != 1;
    EXPECT_EQ(seen[i].header("authorization").has_value(), first_origin) << seen[i].target;
    EXPECT_EQ(seen[i].header("x-plex-token").has_value(), first_origin) << seen[i].target;
    EXPECT_EQ(seen[i].header("accept"), "text/plain") << seen[i].target;
    EXPECT_EQ(seen[i].header("user-agent"), kFetchUserAgent);
    EXPECT_FALSE(seen[i].header("cookie") || seen[i].header("range"));
  }
}

// An unfit value costs only its own entry and is not an error for the caller: the fetch succeeds,
// and the echoed "none" shows that no Authorization header arrived.
TEST_F(FetchUrl, AHeaderValueWithALineFeedIsDroppedAndTheRequestStillGoes) {
  server_.route("/", [](const TestRequest& request) {
    return TestReply{.body = request.header("authorization").value_or("none")};
  });
  EXPECT_EQ(fetch({.url = url("media.test", "/"),
                   .headers = FetchHeaders{{"Authorization", "a\nInjected: b"}}}),
            "none");
}

TEST_F(FetchUrl, EveryHopPassesTheTargetCheck) {
  const std::string port = std::to_string(server_.port());
  // Targets paired with the error each must give, covering literal addresses, a host name in mixed
  // case, names that fail at resolution, and a scheme other than http or https.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"http://127.0.0.1:" + port + "/", "stream proxy target host is not allowed"},
      {"http://localhost:" + port + "/", "stream proxy target host is not allowed"},
      {"http://LocalHost:" + port + "/", "stream proxy target host is not allowed"},
      {"http://[::1]:" + port + "/", "stream proxy target host is not allowed"},
      {"http://169.254.10.1/", "stream proxy target host is not allowed"},
      {"http://loop.test:" + port + "/", "stream proxy target resolves to a blocked network"},
      {"http://nowhere.test/", "stream proxy target host could not be resolved"},
      {"ftp://media.test/", "stream proxy target must be http or https"},
  };
  // Everything after the first '=' becomes the Location. None of the targets holds a '=' of its
  // own, so each passes through whole and unescaped.
  server_.route("/redirect", [](const TestRequest& request) {
    return redirect_to(request.target.substr(request.target.find('=') + 1));
  });
  // Each target is tried directly and then as a redirect from an allowed host. The same text both
  // times shows that a later hop gets the same check as the first.
  for (const auto& [target, text] : refused) {
    EXPECT_EQ(fetch({.url = target}), std::unexpected(text)) << target;
    EXPECT_EQ(fetch({.url = url("media.test", "/redirect?to=" + target)}), std::unexpected(text))
        << "redirect to " << target;
  }
  // A hop into a private network is followed.
  server_.route("/lan", [](const TestRequest&) { return TestReply{.body = "lan"}; });
  // The answer "lan" comes from the route above, so the private address passed the check and the
  // request was really sent.
  EXPECT_EQ(fetch({.url = url("media.test", "/redirect?to=http://192.168.77.7:" + port + "/lan")}),
            "lan");
}

TEST_F(FetchUrl, RedirectAnswersThatCannotBeFollowed) {
  // The status comes from the query, so one route serves all the POST cases, and it always sends a
  // usable Location. The refusal can then only stem from the method.
  server_.route("/post", [](const TestRequest& request) {
    return redirect_to("/elsewhere",
                       std::stoi(request.target.substr(request.target.find('=') + 1)));
  });
  server_.route("/bad-location", [](const TestRequest&) { return redirect_to("/caf\xC3\xA9"); });
  server_.route("/not-modified", [](const TestRequest&) { return TestReply{.status = 304}; });
  // A 304 is handled as a redirect too: for POST it gives the same refusal as 302 and 303, and for
  // GET without a Location it is reported as a missing location. The Location of /bad-location
  // holds raw bytes outside ASCII, which makes it invalid.
  const std::vector<std::pair<FetchUrlArgs, std::string>> cases = {
      {{.url = url("media.test", "/post?status=302"), .method = "POST"},
       "fetch_url POST redirects are not allowed"},
      {{.url = url("media.test", "/post?status=303"), .method = "POST", .body = "x"},
       "fetch_url POST redirects are not allowed"},
      {{.url = url("media.test", "/post?status=304"), .method = "POST"},
       "fetch_url POST redirects are not allowed"},
      {{.url = url("media.test", "/bad-location")}, "redirect location is invalid"},
      {{.url = url("media.test", "/not-modified")}, "redirect location is missing"},
  };
  for (const auto& [args, text] : cases) {
    EXPECT_EQ(fetch(args), std::unexpected(text)) << args.url;
  }
}

// The text after the code is the standard name for the number, not the server's own phrase, so
// "Nope" must not appear. In the URL the user and password path segments and the query values are
// replaced by percent-encoded placeholders, %3C and %3E being '<' and '>'.
TEST_F(FetchUrl, FailureStatusesNameTheCodeAndTheRedactedUrl) {
  server_.route("/live/user1/pass1/1001.ts", [](const TestRequest&) {
    return TestReply{.status = 404, .reason = "Nope", .body = "missing"};
  });
  server_.route("/odd", [](const TestRequest&) { return TestReply{.status = 599, .reason = "X"}; });
  const std::string origin = url("media.test", "");
  EXPECT_EQ(
      fetch({.url = url("media.test", "/live/user1/pass1/1001.ts?username=user1&password=pass1")}),
      std::unexpected("HTTP 404 Not Found from " + origin +
                      "/live/%3Cuser%3E/%3Cpassword%3E/"
                      "1001.ts?username=%3Credacted%3E&password=%3Credacted%3E"));
  EXPECT_EQ(fetch({.url = url("media.test", "/odd")}),
            std::unexpected("HTTP 599 <unknown status code> from " + origin + "/odd"));
}

TEST_F(FetchUrl, TransportFailuresCarryOnlyTheRedactedUrl) {
  RefusingPort refusing;
  const auto closed = refusing.port();
  // What follows the redacted URL depends on the system's connection error, so the test compares
  // just the beginning and then searches the whole text for the token.
  auto answer = fetch({.url = "http://media.test:" + std::to_string(closed) + "/x?token=secret"});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with(
      "Failed to fetch http://media.test:" + std::to_string(closed) + "/x?token=%3Credacted%3E: "))
      << answer.error();
  EXPECT_EQ(answer.error().find("secret"), std::string::npos);
}

TEST_F(FetchUrl, TimeOutsCoverTheHeadAndTheBody) {
  // The answer is held back for 3 seconds against a limit of 200 ms, so the time runs out while
  // waiting for the head.
  server_.route("/slow", [](const TestRequest&) {
    return TestReply{.body = "late", .delay = std::chrono::seconds(3)};
  });
  // Four of the ten bytes arrive before the stall, so the head is already in and the body read
  // must be what times out. That error carries no URL.
  server_.route("/stall", [](const TestRequest&) {
    return TestReply{.body = "0123456789", .stall_after = 4};
  });
  server_.route("/quick", [](const TestRequest&) { return TestReply{.body = "quick"}; });
  auto head = fetch({.url = url("media.test", "/slow?k=v"), .timeout_ms = 200});
  EXPECT_EQ(head, std::unexpected("Failed to fetch " + url("media.test", "/slow?k=%3Credacted%3E") +
                                  ": request timed out"));
  auto body = fetch({.url = url("media.test", "/stall"), .timeout_ms = 200});
  EXPECT_EQ(body, std::unexpected(std::string("Failed to read response body: request timed out")));
  // Zero is a limit that has already run out, not a way to ask for no limit, even on a route that
  // answers at once.
  auto zero = fetch({.url = url("media.test", "/quick"), .timeout_ms = 0});
  ASSERT_FALSE(zero);
  EXPECT_NE(zero.error().find("timed out"), std::string::npos) << zero.error();
  // Far beyond what the clock can count: no time-out at all.
  EXPECT_EQ(fetch({.url = url("media.test", "/quick"),
                   .timeout_ms = std::numeric_limits<std::uint64_t>::max()}),
            "quick");
}

TEST_F(FetchUrl, BodiesUpToTheLimitAreAnsweredAndLargerOnesRefused) {
  using Framing = TestReply::Framing;
  struct Case {
    const char* name;
    TestReply reply;
    bool answered;
  };
  // The second case sends five bytes but announces one more than the limit, so the announced
  // length alone must lead to refusal. The third announces no length, so the excess can be noticed
  // only by counting what arrives.
  const std::vector<Case> cases = {
      {"exactly the limit", {.generated_size = kFetchBodyLimit}, true},
      {"announced one over", {.body = "small", .announced_length = kFetchBodyLimit + 1}, false},
      {"growing one over without a length",
       {.generated_size = kFetchBodyLimit + 1, .framing = Framing::kChunked},
       false},
  };
  for (const auto& c : cases) {
    // The same path is registered anew on every turn. The handler refers to c, which lives in the
    // case table and so outlasts the fetch made in the same turn.
    server_.route("/big", [&](const TestRequest&) { return c.reply; });
    auto answer = fetch({.url = url("media.test", "/big")});
    if (c.answered) {
      // The error is read only if the assertion fails, which is when there is one. Just the size
      // is compared below, so a mismatch does not print the whole body.
      ASSERT_TRUE(answer) << c.name << ": " << answer.error();
      EXPECT_EQ(answer->size(), kFetchBodyLimit) << c.name;
    } else {
      EXPECT_EQ(answer, std::unexpected(fetch_body_too_large_error())) << c.name;
    }
  }
}

// The declared charset is not used for decoding: the body is taken as UTF-8, and each of the two
// stray Latin-1 bytes turns into U+FFFD, the bytes EF BF BD.
TEST_F(FetchUrl, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  server_.route("/latin1", [](const TestRequest&) {
    return TestReply{.headers = {{"Content-Type", "text/plain; charset=iso-8859-1"}},
                     .body = "caf\xE9 cr\xE8me"};
  });
  EXPECT_EQ(fetch({.url = url("media.test", "/latin1")}), "caf\xEF\xBF\xBD cr\xEF\xBF\xBDme");
}

TEST(FetchUrlTls, TrustsOnlyTheGivenCaAndChecksTheName) {
  asio::thread_pool blocking(1);
  TestCa ca;
  // The context trusts the test's own CA, and two cases share it, so what separates those two is
  // the name in the certificate.
  auto trusting = net::make_tls_client_context(ca.certificate_pem());
  ASSERT_TRUE(trusting);
  struct Case {
    const char* name;
    std::string certificate_name;
    net::TlsClientContext tls;
    bool answered;
  };
  const std::vector<Case> cases = {
      {"trusted and named", "media.test", *trusting, true},
      {"certificate for another name", "other.test", *trusting, false},
      {"system trust store only", "media.test", nullptr, false},
  };
  for (const auto& c : cases) {
    // The certificate belongs to the server, so each case starts its own, which lives until the
    // end of the turn. Every case asks for media.test, whatever name the certificate bears.
    TestHttpServer server(ca.issue({c.certificate_name}));
    server.route("/", [](const TestRequest&) { return TestReply{.body = "secure"}; });
    FetchEnvironment env{
        .check_target =
            [executor = blocking.get_executor()](const std::string& url) {
              return check_through_stand_ins(url, true, executor);
            },
        .tls = c.tls};
    auto answer = run_awaitable(fetch_url({.url = server.origin("media.test") + "/"}, env));
    if (c.answered) {
      EXPECT_EQ(answer, "secure") << c.name;
    } else {
      ASSERT_FALSE(answer) << c.name;
      // A wrong name and an unknown issuer give the same opening text; only the beginning is
      // compared, and what may follow it is left open.
      EXPECT_TRUE(answer.error().starts_with("Failed to fetch " + server.origin("media.test") +
                                             "/: TLS handshake failed: certificate verify failed"))
          << c.name << ": " << answer.error();
    }
  }
}

}  // namespace
}  // namespace orvane::fetch

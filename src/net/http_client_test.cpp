/*
 * Runs the HTTP client against local test servers on the loopback address and checks what it
 * sends, what it reads back and which HttpError kind a failure gets. An exchange needs a server
 * with a route, a request whose URL comes from that server's origin, and a target pinned to its
 * port. A coroutine then sends the request and drains the body, run_awaitable drives it to its
 * end, and the test inspects the resulting Outcome. Since sending and reading can fail separately,
 * an error may belong to either stage. The TLS tests add a certificate authority from a fixture
 * and vary the names and the trust.
 */
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include "net/testing/refusing_port.hpp"
#include "net/testing/run_awaitable.hpp"
#include "net/testing/test_http_server.hpp"

namespace orvane::net {
namespace {

using boost::asio::awaitable;
using boost::asio::ip::make_address;
using boost::asio::ip::tcp;
using testing::run_awaitable;
using testing::TestCa;
using testing::RefusingPort;
using testing::TestHttpServer;
using testing::TestReply;
using testing::TestRequest;
namespace http = boost::beast::http;

constexpr const char* kUserAgent = "test-agent/1";

// The client never resolves: the test's host names exist only in these pinned targets.
CheckedTarget loopback(const std::string& host, std::uint16_t port) {
  return {host, {tcp::endpoint(make_address("127.0.0.1"), port)}};
}

// The flattened result of one exchange. A failed send leaves status at 0, while a failure in the
// body keeps the status that had already arrived, so both fields can be set at once.
struct Outcome {
  unsigned status = 0;
  std::string body;
  std::optional<HttpError> error;
};

// Takes its arguments by value so that the coroutine's frame owns them: send() receives the target
// by reference and must find it alive across every suspension.
awaitable<Outcome> exchange(HttpClient client, CheckedTarget target, HttpRequest request) {
  auto response = co_await client.send(target, std::move(request));
  if (!response) co_return Outcome{.error = response.error()};
  auto body = co_await response->read_all();
  if (!body) co_return Outcome{.status = response->status(), .error = body.error()};
  co_return Outcome{.status = response->status(), .body = std::move(*body)};
}

// Without a PEM text the client gets no extra authority and relies on the system store, which is
// enough for the plain HTTP tests; the TLS tests pass the certificate of their own CA.
HttpClient client_trusting(const std::optional<std::string>& ca_pem) {
  auto tls = make_tls_client_context(ca_pem);
  EXPECT_TRUE(tls.has_value());
  auto client = HttpClient::build({.user_agent = kUserAgent, .tls = *tls});
  EXPECT_TRUE(client.has_value());
  return std::move(*client);
}

HttpRequest get(std::string url) { return {.url = std::move(url)}; }

TEST(HttpClient, SendsTheRequestToThePinnedAddressAndReadsTheAnswer) {
  TestHttpServer server;
  // The reply puts method, target and body into one text, so a single comparison shows what
  // reached the server. The route is named without the query, yet the target it echoes still has
  // it.
  server.route("/echo", [](const TestRequest& request) {
    return TestReply{.headers = {{"X-Seen", request.header("x-custom").value_or("")}},
                     .body = request.method + " " + request.target + " " + request.body};
  });
  // The URL carries both a query and a fragment: "?q=1" must arrive, "#frag" must not. The host
  // media.test is reached only through the pinned endpoint.
  HttpRequest request{.method = http::verb::post,
                      .url = server.origin("media.test") + "/echo?q=1#frag",
                      .headers = {{"X-Custom", "value"}},
                      .body = "payload"};
  auto outcome = run_awaitable(
      exchange(client_trusting(std::nullopt), loopback("media.test", server.port()), request));
  ASSERT_FALSE(outcome.error) << outcome.error->message;
  EXPECT_EQ(outcome.status, 200u);
  EXPECT_EQ(outcome.body, "POST /echo?q=1 payload");
  auto seen = server.requests().at(0);
  // The port belongs in the Host header here because the server's port is not the default one of
  // http.
  EXPECT_EQ(seen.header("host"), "media.test:" + std::to_string(server.port()));
  EXPECT_EQ(seen.header("user-agent"), kUserAgent);
  EXPECT_EQ(seen.header("x-custom"), "value");
}

TEST(HttpClient, TriesThePinnedAddressesInOrder) {
  TestHttpServer server;
  server.route("/", [](const TestRequest&) { return TestReply{.body = "reached"}; });
  // The first endpoint refuses the connection and the second one serves, so "reached" can only
  // come back if the client moves on after a failed connect instead of giving up.
  RefusingPort refusing;
  CheckedTarget target{"media.test",
                       {tcp::endpoint(make_address("127.0.0.1"), refusing.port()),
                        tcp::endpoint(make_address("127.0.0.1"), server.port())}};
  auto outcome = run_awaitable(
      exchange(client_trusting(std::nullopt), target, get(server.origin("media.test") + "/")));
  ASSERT_FALSE(outcome.error) << outcome.error->message;
  EXPECT_EQ(outcome.body, "reached");
}

// Each case must fail with kRequest. A client that tried to connect before checking would report
// kTransport instead, so the kind also shows that the refusal came from the checks on the request.
TEST(HttpClient, RefusesRequestsItCannotSendSafely) {
  struct Case {
    const char* name;
    CheckedTarget target;
    HttpRequest request;
  };
  // The cases break one rule each: the URL's host differs from the target's, the address list is
  // empty, a line feed in a value would start a second header, and the scheme is neither http nor
  // https.
  const std::vector<Case> cases = {
      {"host other than the checked one", loopback("other.test", 1), get("http://media.test/")},
      {"no address", {"media.test", {}}, get("http://media.test/")},
      {"line feed in a header",
       loopback("media.test", 1),
       {.url = "http://media.test/", .headers = {{"X-A", "a\nInjected: b"}}}},
      {"not http", loopback("media.test", 1), get("ftp://media.test/")},
  };
  for (const auto& c : cases) {
    auto outcome = run_awaitable(exchange(client_trusting(std::nullopt), c.target, c.request));
    ASSERT_TRUE(outcome.error) << c.name;
    EXPECT_EQ(outcome.error->kind, HttpError::Kind::kRequest) << c.name;
  }
}

TEST(HttpClient, SkipsInterimAnswersBeforeTheRealOne) {
  TestHttpServer server;
  server.route("/", [](const TestRequest&) {
    // Two complete interim heads go out ahead of the final one. A client that stopped at the first
    // head would report status 100, and one that skipped just a single head would report 103.
    return TestReply{.body = "final",
                     .before_head =
                         "HTTP/1.1 100 Continue\r\n\r\n"
                         "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n"};
  });
  auto outcome =
      run_awaitable(exchange(client_trusting(std::nullopt), loopback("127.0.0.1", server.port()),
                             get(server.origin() + "/")));
  ASSERT_FALSE(outcome.error) << outcome.error->message;
  EXPECT_EQ(outcome.status, 200u);
  EXPECT_EQ(outcome.body, "final");
}

TEST(HttpClient, HeadEndsWithoutWaitingForABody) {
  TestHttpServer server;
  // The head announces 5000 bytes that never follow, as is allowed for HEAD. A client that took
  // the length at its word would wait for them.
  server.route("/", [](const TestRequest&) { return TestReply{.announced_length = 5000}; });
  HttpRequest request{.method = http::verb::head, .url = server.origin() + "/"};
  // Turns a wrong wait for the body into a time-out error after five seconds rather than a test
  // that hangs.
  request.deadline = deadline_after(std::chrono::seconds(5));
  auto outcome = run_awaitable(
      exchange(client_trusting(std::nullopt), loopback("127.0.0.1", server.port()), request));
  ASSERT_FALSE(outcome.error) << outcome.error->message;
  EXPECT_EQ(outcome.status, 200u);
  EXPECT_EQ(outcome.body, "");
}

TEST(HttpClient, TheDeadlineCoversTheHeadAndTheBody) {
  TestHttpServer server;
  // The two routes stall in different stages: the first holds back the head for longer than the
  // deadline, the second sends its head and 10 of 1000 bytes and then goes quiet.
  server.route("/slow-head", [](const TestRequest&) {
    return TestReply{.body = "late", .delay = std::chrono::seconds(3)};
  });
  server.route("/stalled-body", [](const TestRequest&) {
    return TestReply{.body = std::string(1000, 'b'), .stall_after = 10};
  });
  for (const char* path : {"/slow-head", "/stalled-body"}) {
    HttpRequest request = get(server.origin() + path);
    // The deadline is a point in time, not a duration, so it is taken anew for each path; one
    // shared by both would already have passed when the second request starts.
    request.deadline = deadline_after(std::chrono::milliseconds(200));
    auto outcome = run_awaitable(
        exchange(client_trusting(std::nullopt), loopback("127.0.0.1", server.port()), request));
    ASSERT_TRUE(outcome.error) << path;
    EXPECT_EQ(outcome.error->kind, HttpError::Kind::kTimeout) << path;
    EXPECT_NE(outcome.error->message.find("timed out"), std::string::npos) << path;
  }
}

// The requests keep the default deadline, which never passes, so a time-out here can only come
// from the idle limit.
TEST(HttpClient, TheIdleTimeOutEndsAStalledExchangeButNotASlowLiveOne) {
  TestHttpServer server;
  server.route("/slow-head", [](const TestRequest&) {
    return TestReply{.body = "late", .delay = std::chrono::seconds(30)};
  });
  server.route("/stalled-body", [](const TestRequest&) {
    return TestReply{.body = std::string(1000, 'b'), .stall_after = 10};
  });
  // Longer in all than the idle time-out, but never silent for long.
  server.route("/trickle", [](const TestRequest&) {
    // Forty bytes at two per 100 ms take about 2 s, twice the idle limit of 1 s, while each gap is
    // a tenth of it. A limit that was not renewed by each piece would cut this body short.
    return TestReply{.body = std::string(40, 't'),
                     .trickle = TestReply::Trickle{2, std::chrono::milliseconds(100)}};
  });
  struct Case {
    const char* path;
    bool times_out;
  };
  for (const auto& c :
       {Case{"/slow-head", true}, Case{"/stalled-body", true}, Case{"/trickle", false}}) {
    HttpRequest request = get(server.origin() + c.path);
    request.idle_timeout = std::chrono::milliseconds(1000);
    auto outcome = run_awaitable(
        exchange(client_trusting(std::nullopt), loopback("127.0.0.1", server.port()), request));
    if (c.times_out) {
      ASSERT_TRUE(outcome.error) << c.path;
      EXPECT_EQ(outcome.error->kind, HttpError::Kind::kTimeout) << c.path;
    } else {
      ASSERT_FALSE(outcome.error) << c.path << ": " << outcome.error->message;
      EXPECT_EQ(outcome.body, std::string(40, 't'));
    }
  }
}

// Adding such a time-out to the current time would overflow the clock's signed count and could
// give a deadline in the past. The result must stop at max() instead, while an ordinary second
// stays below it.
TEST(HttpClient, DeadlinesTooFarForTheClockNeverPass) {
  EXPECT_EQ(deadline_after_ms(std::numeric_limits<std::uint64_t>::max()),
            std::chrono::steady_clock::time_point::max());
  EXPECT_EQ(deadline_after(std::chrono::milliseconds::max()),
            std::chrono::steady_clock::time_point::max());
  EXPECT_LT(deadline_after_ms(1000), std::chrono::steady_clock::time_point::max());
}

TEST(HttpClient, BodyLimitAdmitsExactlyTheLimit) {
  constexpr std::uint64_t kLimit = 100'000;
  struct Case {
    const char* name;
    TestReply reply;
    bool too_large;
  };
  // The limit is inclusive: 100000 bytes pass and 100001 fail. The case with an announced length
  // generates only 10 bytes, so it has to be refused for the announcement alone; the chunked and
  // until-close cases announce nothing, and the excess shows only while the body is counted.
  const std::vector<Case> cases = {
      {"exact size with a length", {.generated_size = kLimit}, false},
      {"exact size chunked",
       {.generated_size = kLimit, .framing = TestReply::Framing::kChunked},
       false},
      {"announced one over", {.generated_size = 10, .announced_length = kLimit + 1}, true},
      {"chunked one over",
       {.generated_size = kLimit + 1, .framing = TestReply::Framing::kChunked},
       true},
      {"until close one over",
       {.generated_size = kLimit + 1, .framing = TestReply::Framing::kUntilClose},
       true},
  };
  for (const auto& c : cases) {
    TestHttpServer server;
    // The handler captures the case by reference, which holds because the server is created inside
    // the loop body and is gone before the loop moves to the next case.
    server.route("/", [&](const TestRequest&) { return c.reply; });
    HttpRequest request = get(server.origin() + "/");
    request.body_limit = kLimit;
    auto outcome = run_awaitable(
        exchange(client_trusting(std::nullopt), loopback("127.0.0.1", server.port()), request));
    if (c.too_large) {
      ASSERT_TRUE(outcome.error) << c.name;
      EXPECT_EQ(outcome.error->kind, HttpError::Kind::kBodyTooLarge) << c.name;
    } else {
      ASSERT_FALSE(outcome.error) << c.name << ": " << outcome.error->message;
      EXPECT_EQ(outcome.body.size(), kLimit) << c.name;
    }
  }
}

// Like exchange, but reads through a buffer of the caller's size. On an error the outcome keeps
// the pieces read so far along with the status.
awaitable<Outcome> exchange_in_pieces(HttpClient client, CheckedTarget target, HttpRequest request,
                                      std::size_t piece) {
  auto response = co_await client.send(target, std::move(request));
  if (!response) co_return Outcome{.error = response.error()};
  Outcome outcome{.status = response->status()};
  std::string buffer(piece, '\0');
  for (;;) {
    auto read = co_await response->read_into(buffer);
    if (!read) {
      outcome.error = read.error();
      co_return outcome;
    }
    // Two layers are told apart here: the outer value is missing on an error, the inner one at the
    // regular end of the body.
    if (!*read) co_return outcome;
    // The view points into the buffer that the next read_into overwrites, so the bytes are copied
    // out before the loop goes round.
    outcome.body.append(**read);
  }
}

// Crosses each framing with three ways of reading: whole with a limit, whole without one, and in
// pieces of 1000 bytes. The patterned content makes lost or swapped pieces visible, which a body
// of one repeated character would not.
TEST(HttpClient, ReadsEveryFramingWholeAndInOrderAndRefusesAShortBody) {
  // Larger than the client's chunk, and for the unlimited case than the length it believes at once.
  const std::string body = testing::patterned_bytes(17 * 1024 * 1024 + 333);
  struct Case {
    const char* name;
    TestReply::Framing framing;
    std::optional<std::uint64_t> announced;
  };
  const std::vector<Case> cases = {
      {"length", TestReply::Framing::kLength, std::nullopt},
      {"chunked", TestReply::Framing::kChunked, std::nullopt},
      {"until close", TestReply::Framing::kUntilClose, std::nullopt},
      {"shorter than its length", TestReply::Framing::kLength, body.size() + 1},
  };
  enum class Way { kWholeWithLimit, kWholeWithoutLimit, kSmallPieces };
  for (const auto& c : cases) {
    for (Way way : {Way::kWholeWithLimit, Way::kWholeWithoutLimit, Way::kSmallPieces}) {
      TestHttpServer server;
      server.route("/", [&](const TestRequest&) {
        return TestReply{.body = body, .framing = c.framing, .announced_length = c.announced};
      });
      HttpRequest request = get(server.origin() + "/");
      // The extra byte matters for the short body: its announced length then equals the limit and
      // is admitted, so the error is kTransport for the missing byte and not kBodyTooLarge.
      if (way == Way::kWholeWithLimit) request.body_limit = body.size() + 1;
      const auto target = loopback("127.0.0.1", server.port());
      auto outcome = run_awaitable(
          way == Way::kSmallPieces
              ? exchange_in_pieces(client_trusting(std::nullopt), target, request, 1000)
              : exchange(client_trusting(std::nullopt), target, request));
      const std::string label = std::string(c.name) + " way " + std::to_string(int(way));
      if (c.announced) {
        ASSERT_TRUE(outcome.error) << label;
        EXPECT_EQ(outcome.error->kind, HttpError::Kind::kTransport) << label;
        continue;
      }
      ASSERT_FALSE(outcome.error) << label << ": " << outcome.error->message;
      // Compares inside EXPECT_TRUE and prints only the size, since EXPECT_EQ would put both texts
      // of some 17 MiB into the failure message.
      EXPECT_TRUE(outcome.body == body) << label << ": " << outcome.body.size() << " bytes";
    }
  }
}

// GoogleTest builds a new fixture object for each test, so the CA is shared by the cases within a
// test but not between tests.
class HttpsClient : public ::testing::Test {
 protected:
  TestCa ca;
};

TEST_F(HttpsClient, VerifiesTheServerAgainstTheGivenCaAndTheName) {
  struct Case {
    const char* name;
    std::vector<std::string> certificate_names;
    std::string url_host;
    bool trust_test_ca;
    bool accepted;
  };
  // Trust and name are varied apart from each other. A name entry does not vouch for an address
  // even when the CA is trusted, and a matching name does not help when the CA is unknown.
  const std::vector<Case> cases = {
      {"matching name", {"media.test"}, "media.test", true, true},
      {"address entry for an address URL", {"127.0.0.1"}, "127.0.0.1", true, true},
      {"certificate for another name", {"other.test"}, "media.test", true, false},
      {"name entry does not cover the address", {"media.test"}, "127.0.0.1", true, false},
      {"test CA not trusted by the system store", {"media.test"}, "media.test", false, false},
  };
  for (const auto& c : cases) {
    TestHttpServer server(ca.issue(c.certificate_names));
    server.route("/", [](const TestRequest&) { return TestReply{.body = "secure"}; });
    auto client =
        client_trusting(c.trust_test_ca ? std::optional(ca.certificate_pem()) : std::nullopt);
    auto outcome = run_awaitable(exchange(client, loopback(c.url_host, server.port()),
                                          get(server.origin(c.url_host) + "/")));
    if (c.accepted) {
      ASSERT_FALSE(outcome.error) << c.name << ": " << outcome.error->message;
      EXPECT_EQ(outcome.body, "secure") << c.name;
    } else {
      ASSERT_TRUE(outcome.error) << c.name;
      EXPECT_EQ(outcome.error->kind, HttpError::Kind::kTransport) << c.name;
      // kTransport also covers a refused connection or a broken exchange, so the text of the TLS
      // library is checked to make sure that verification was the cause.
      EXPECT_NE(outcome.error->message.find("certificate verify failed"), std::string::npos)
          << c.name << ": " << outcome.error->message;
    }
  }
}

// The TLS server name extension carries DNS names only, not address literals, so the server must
// see no name at all when the URL holds 127.0.0.1.
TEST_F(HttpsClient, SendsTheServerNameForNamesButNotForAddresses) {
  for (const std::string host : {"media.test", "127.0.0.1"}) {
    TestHttpServer server(ca.issue({host}));
    server.route("/", [](const TestRequest&) { return TestReply{.body = "ok"}; });
    auto outcome =
        run_awaitable(exchange(client_trusting(ca.certificate_pem()), loopback(host, server.port()),
                               get(server.origin(host) + "/")));
    ASSERT_FALSE(outcome.error) << host << ": " << outcome.error->message;
    auto expected = host == "media.test" ? std::optional<std::string>(host) : std::nullopt;
    EXPECT_EQ(server.requests().at(0).server_name, expected) << host;
  }
}

}  // namespace
}  // namespace orvane::net

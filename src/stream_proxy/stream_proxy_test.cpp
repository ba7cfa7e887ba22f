#include <gtest/gtest.h>
#include <sys/socket.h>

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <regex>
#include <set>
#include <thread>

#include "net/redact_url.hpp"
#include "net/testing/refusing_port.hpp"
#include "net/testing/test_http_server.hpp"
#include "stream_proxy/stream_proxy_commands.hpp"
#include "stream_proxy/stream_proxy_test_support.hpp"

namespace orvane::stream_proxy {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using net::testing::TestHttpServer;
using net::testing::TestReply;
using net::testing::TestRequest;
using testing::ProxyApp;
using testing::RecordedEvent;
using namespace std::chrono_literals;

struct ClientReply {
  unsigned status = 0;
  http::fields headers;
  std::string body;
  // The events emitted by the time the response head had arrived.
  std::vector<RecordedEvent> events_at_head;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// A plain blocking HTTP/1.1 client, one request per connection.
ClientReply request(ProxyApp& proxy, const std::string& url, http::verb method = http::verb::get,
                    const Headers& headers = {}, unsigned version = 11) {
  const auto parsed = testing::split_local_url(url);
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(parsed.endpoint);
  http::request<http::empty_body> message(method, parsed.target, version);
  message.set(http::field::host, "127.0.0.1");
  message.set(http::field::connection, "close");
  for (const auto& [name, value] : headers) message.insert(name, value);
  http::write(socket, message);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(boost::none);
  if (method == http::verb::head) parser.skip(true);
  http::read_header(socket, buffer, parser);
  ClientReply reply;
  reply.events_at_head = proxy.events();
  boost::system::error_code ec;
  http::read(socket, buffer, parser, ec);
  reply.status = parser.get().result_int();
  reply.headers = parser.get().base();
  reply.body = parser.get().body();
  return reply;
}

std::optional<std::string> header(const ClientReply& reply, std::string_view name) {
  auto it = reply.headers.find(name);
  if (it == reply.headers.end()) return std::nullopt;
  return std::string(it->value());
}

// Writes the whole line of the proxy's access log or error log that starts with `prefix`.
std::string line_starting(const std::string& log, const std::string& prefix) {
  const auto at = log.find(prefix);
  if (at == std::string::npos) return "";
  return log.substr(at, log.find('\n', at) - at);
}

class StreamProxy : public ::testing::Test {
 protected:
  std::string upstream_url(const std::string& path, const std::string& host = "media.test") {
    return upstream_.origin(host) + path;
  }

  // A session for the upstream path, answered with its local URL.
  std::string session_for(const std::string& path, const std::string& filename = "clip.ts") {
    auto url = proxy_.prepare(upstream_url(path), filename);
    EXPECT_TRUE(url) << url.error();
    return url.value_or("");
  }

  TestHttpServer upstream_;
  ProxyApp proxy_;
};

TEST_F(StreamProxy, FirstPrepareStartsTheServerAndEachPrepareAnswersANewId) {
  EXPECT_FALSE(**proxy_.state().server_addr.lock());
  const std::regex shape(
      R"(http://127\.0\.0\.1:(\d+)/stream/([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})/stream\.mkv)");
  std::smatch first, second;
  const std::string a = session_for("/a", "Film.MKV");
  const std::string b = session_for("/a", "Film.MKV");
  ASSERT_TRUE(std::regex_match(a, first, shape)) << a;
  ASSERT_TRUE(std::regex_match(b, second, shape)) << b;
  EXPECT_EQ(first[1], second[1]);
  EXPECT_NE(first[2], second[2]);
  EXPECT_EQ(***proxy_.state().server_addr.lock(), "127.0.0.1:" + first[1].str());
}

TEST(StreamProxyStart, ConcurrentFirstPreparesShareOnePort) {
  TestHttpServer upstream;
  ProxyApp proxy(4);
  std::vector<std::future<std::expected<std::string, std::string>>> prepares;
  for (int i = 0; i < 8; ++i) {
    prepares.push_back(std::async(std::launch::async, [&] {
      return proxy.prepare(upstream.origin("media.test") + "/x", "x.ts");
    }));
  }
  std::set<std::string> origins;
  for (auto& prepare : prepares) {
    auto url = prepare.get();
    ASSERT_TRUE(url) << url.error();
    origins.insert(url->substr(0, url->find("/stream/")));
  }
  ASSERT_EQ(origins.size(), 1u);
  EXPECT_EQ("http://" + ***proxy.state().server_addr.lock(), *origins.begin());
}

TEST_F(StreamProxy, RefusedTargetRegistersNothingAndStartsNoServer) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ftp://media.test/x", "stream proxy target must be http or https"},
      {"no url here", "stream proxy target URL is invalid"},
      {"http://LocalHost/x", "stream proxy target host is not allowed"},
      {"http://127.0.0.1:8080/x", "stream proxy target host is not allowed"},
      {"http://[fe80::1]/x", "stream proxy target host is not allowed"},
  };
  for (const auto& [url, error] : cases) {
    EXPECT_EQ(proxy_.prepare(url, "x.ts"), std::unexpected(error)) << url;
  }
  EXPECT_FALSE(**proxy_.state().server_addr.lock());
  EXPECT_TRUE((*proxy_.state().sessions.lock())->empty());
  // Private networks are for the relay's check to judge; a name is not looked up here.
  EXPECT_TRUE(proxy_.prepare("http://192.168.1.20:8096/x", "x.ts"));
  EXPECT_TRUE(proxy_.prepare("http://no-such-name.invalid/x", "x.ts"));
}

TEST_F(StreamProxy, ReleaseForgetsTheSessionAndAnUnknownIdIsNoError) {
  upstream_.route("/a", [](const TestRequest&) { return TestReply{.body = "data"}; });
  const std::string url = session_for("/a");
  const std::string id = url.substr(url.find("/stream/") + 8, 36);
  EXPECT_EQ(request(proxy_, url).status, 200u);
  EXPECT_TRUE(proxy_.run(release_stream_proxy(proxy_.app(), id)));
  EXPECT_TRUE(proxy_.run(release_stream_proxy(proxy_.app(), id)));
  EXPECT_TRUE(proxy_.run(release_stream_proxy(proxy_.app(), "unknown")));
  EXPECT_EQ(request(proxy_, url).status, 404u);
}

TEST_F(StreamProxy, DamagedLocksAnswerTheirTexts) {
  upstream_.route("/a", [](const TestRequest&) { return TestReply{.body = "data"}; });
  const std::string url = session_for("/a");
  const auto damage = [](auto& lock) {
    try {
      auto guard = lock.lock();
      throw std::runtime_error("failed while holding the lock");
    } catch (const std::runtime_error&) {
    }
  };
  damage(proxy_.state().sessions);
  EXPECT_EQ(proxy_.prepare(upstream_url("/a"), "x.ts"),
            std::unexpected("proxy state lock poisoned"));
  EXPECT_EQ(proxy_.run(release_stream_proxy(proxy_.app(), "x")),
            std::unexpected("proxy state lock poisoned"));
  EXPECT_EQ(request(proxy_, url).status, 500u);
  damage(proxy_.state().server_addr);
  EXPECT_EQ(proxy_.prepare(upstream_url("/a"), "x.ts"),
            std::unexpected("proxy server lock poisoned"));
}

TEST_F(StreamProxy, SessionsIdleForSixHoursArePurgedByPrepareAndByRelayedRequests) {
  upstream_.route("/a", [](const TestRequest&) { return TestReply{.body = "data"}; });
  const std::string used = session_for("/a");
  const std::string idle = session_for("/a");
  proxy_.advance_clock(kIdleLimit - 1s);
  EXPECT_EQ(request(proxy_, used).status, 200u);
  proxy_.advance_clock(1s);
  // `idle` has now been unused for exactly the limit; `used` was refreshed a second ago.
  EXPECT_EQ(request(proxy_, idle).status, 404u);
  EXPECT_EQ(request(proxy_, used).status, 200u);

  proxy_.advance_clock(kIdleLimit);
  session_for("/a");
  EXPECT_EQ((*proxy_.state().sessions.lock())->size(), 1u);
}

TEST_F(StreamProxy, AnswersOnlyGetAndHeadOnTheStreamRoute) {
  upstream_.route("/a", [](const TestRequest&) { return TestReply{.body = "data"}; });
  const std::string url = session_for("/a");
  const std::string base = url.substr(0, url.find("/stream/"));
  const std::string id_path = url.substr(0, url.rfind('/'));
  struct Case {
    std::string url;
    http::verb method;
    unsigned status;
  };
  const std::vector<Case> cases = {
      {url, http::verb::post, 405},
      {url, http::verb::delete_, 405},
      {url, http::verb::get, 200},
      {id_path + "/stream.mp4", http::verb::get, 404},
      {base + "/stream/00000000-0000-4000-8000-000000000000/stream.ts", http::verb::get, 404},
      {base + "/other", http::verb::get, 404},
      {base + "/other", http::verb::post, 404},
  };
  for (const auto& c : cases) {
    const auto reply = request(proxy_, c.url, c.method);
    EXPECT_EQ(reply.status, c.status) << http::to_string(c.method) << " " << c.url;
    if (c.status != 200) {
      EXPECT_EQ(reply.body, "");
      EXPECT_FALSE(header(reply, "access-control-allow-origin"));
    }
  }
  EXPECT_EQ(upstream_.requests().size(), 1u);
}

TEST_F(StreamProxy, RelaysTheStatusesAMediaElementUsesWithTheirHeaders) {
  struct Case {
    std::string name;
    TestReply upstream;
    unsigned status;
    // Expected values of the relayed headers; none: absent.
    std::map<std::string, std::optional<std::string>> headers;
  };
  const std::vector<Case> cases = {
      {"whole",
       TestReply{.status = 200,
                 .headers = {{"Content-Type", "video/mp2t"},
                             {"Content-Range", "bytes 0-3/4"},
                             {"Accept-Ranges", "none"},
                             {"ETag", "\"v1\""},
                             {"Last-Modified", "Wed, 21 Oct 2026 07:28:00 GMT"},
                             {"Cache-Control", "no-store"},
                             {"Set-Cookie", "a=b"},
                             {"Server", "upstream"}},
                 .body = "data"},
       200,
       {{"content-type", "video/mp2t"},
        {"content-length", "4"},
        {"content-range", std::nullopt},
        {"accept-ranges", std::nullopt},
        {"etag", "\"v1\""},
        {"last-modified", "Wed, 21 Oct 2026 07:28:00 GMT"},
        {"cache-control", "no-store"},
        {"set-cookie", std::nullopt},
        {"server", std::nullopt},
        {"access-control-allow-origin", "*"},
        {"cross-origin-resource-policy", "cross-origin"}}},
      {"partial",
       TestReply{.status = 206,
                 .headers = {{"Content-Range", "bytes 2-3/4"}, {"Accept-Ranges", "bytes"}},
                 .body = "ta"},
       206,
       {{"content-range", "bytes 2-3/4"},
        {"accept-ranges", "bytes"},
        {"content-length", "2"},
        {"content-type", std::nullopt}}},
      {"unsatisfiable",
       TestReply{.status = 416, .headers = {{"Content-Range", "bytes */4"}}},
       416,
       {{"content-range", "bytes */4"}, {"access-control-allow-origin", "*"}}},
      {"not found",
       TestReply{.status = 404, .body = "missing"},
       502,
       {{"access-control-allow-origin", std::nullopt}}},
      {"server error", TestReply{.status = 500}, 502, {}},
      {"no content", TestReply{.status = 204}, 502, {}},
      {"not modified without location", TestReply{.status = 304}, 502, {}},
      {"redirect without location", TestReply{.status = 302}, 502, {}},
  };
  for (const auto& c : cases) {
    const std::string path = "/" + std::to_string(&c - cases.data());
    upstream_.route(path, [reply = c.upstream](const TestRequest&) { return reply; });
    const auto reply = request(proxy_, session_for(path));
    EXPECT_EQ(reply.status, c.status) << c.name;
    for (const auto& [name, value] : c.headers) {
      EXPECT_EQ(header(reply, name), value) << c.name << " " << name;
    }
    EXPECT_EQ(reply.body, c.status == 502 ? "" : c.upstream.body) << c.name;
  }
}

TEST_F(StreamProxy, RelaysALargeBodyByteForByteHoweverItIsFramedAndStopsAtAShortOne) {
  // Larger than what the relay moves or holds at once.
  const std::string body = net::testing::patterned_bytes(3 * 1024 * 1024 + 17);
  struct Case {
    const char* name;
    TestReply::Framing framing;
    std::optional<std::uint64_t> announced;
  };
  const std::vector<Case> cases = {
      {"length", TestReply::Framing::kLength, std::nullopt},
      {"chunked", TestReply::Framing::kChunked, std::nullopt},
      {"until close", TestReply::Framing::kUntilClose, std::nullopt},
      {"shorter than its length", TestReply::Framing::kLength, body.size() + 100},
  };
  for (const auto& c : cases) {
    const std::string path = "/" + std::to_string(&c - cases.data());
    upstream_.route(path, [&](const TestRequest&) {
      return TestReply{.body = body, .framing = c.framing, .announced_length = c.announced};
    });
    const auto reply = request(proxy_, session_for(path));
    EXPECT_EQ(reply.status, 200u) << c.name;
    if (c.announced) {
      // The client learns of the loss from a body shorter than its length.
      EXPECT_EQ(header(reply, "content-length"), std::to_string(*c.announced)) << c.name;
      EXPECT_LT(reply.body.size(), *c.announced) << c.name;
      continue;
    }
    EXPECT_TRUE(reply.body == body) << c.name << ": " << reply.body.size() << " bytes";
  }
}

// A body that ends with the upstream's connection goes on as chunks to a client that reads
// them, and as it is, ending with the connection, to one that does not; whether it came with
// the head, in many pieces, or not at all.
TEST_F(StreamProxy, RelaysABodyThatEndsWithTheConnectionAsChunksOrAsItIs) {
  struct Case {
    const char* name;
    std::string body;
    unsigned version;
    std::optional<std::string> transfer_encoding;
  };
  const std::string large = net::testing::patterned_bytes(3 * 1024 * 1024 + 17);
  const std::vector<Case> cases = {
      {"large to HTTP/1.1", large, 11, "chunked"},
      {"large to HTTP/1.0", large, 10, std::nullopt},
      {"small to HTTP/1.1", "a few bytes", 11, "chunked"},
      {"small to HTTP/1.0", "a few bytes", 10, std::nullopt},
      {"empty to HTTP/1.1", "", 11, "chunked"},
      {"empty to HTTP/1.0", "", 10, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string path = "/" + std::to_string(&c - cases.data());
    upstream_.route(path, [&](const TestRequest&) {
      return TestReply{.body = c.body, .framing = TestReply::Framing::kUntilClose};
    });
    const auto reply = request(proxy_, session_for(path), http::verb::get, {}, c.version);
    EXPECT_EQ(reply.status, 200u) << c.name;
    EXPECT_EQ(header(reply, "transfer-encoding"), c.transfer_encoding) << c.name;
    EXPECT_EQ(header(reply, "content-length"), std::nullopt) << c.name;
    EXPECT_TRUE(reply.body == c.body) << c.name << ": " << reply.body.size() << " bytes";
  }
}

// More streams than relay threads, so that threads carry several at once: each stream, of
// known length, chunked or ending with the connection, arrives whole and only with its own
// bytes.
TEST(StreamProxyRelay, ManyStreamsAtOnceEachArriveWholeOverSharedThreads) {
  TestHttpServer upstream;
  ProxyApp proxy(2, 3);
  constexpr int kStreams = 16;
  const std::string pattern = net::testing::patterned_bytes(2 * 1024 * 1024);
  std::vector<std::string> bodies;
  std::vector<std::string> urls;
  for (int i = 0; i < kStreams; ++i) {
    bodies.push_back(pattern.substr(static_cast<std::size_t>(i) * 7919,
                                    1024 * 1024 + static_cast<std::size_t>(i) * 4099));
    const std::string path = "/" + std::to_string(i);
    constexpr TestReply::Framing kFramings[] = {
        TestReply::Framing::kLength, TestReply::Framing::kChunked, TestReply::Framing::kUntilClose};
    const auto framing = kFramings[i % 3];
    upstream.route(path, [body = bodies.back(), framing](const TestRequest&) {
      return TestReply{.body = body, .framing = framing};
    });
    auto url = proxy.prepare(upstream.origin("media.test") + path, "clip.ts");
    ASSERT_TRUE(url) << url.error();
    urls.push_back(*url);
  }
  std::vector<std::future<ClientReply>> replies;
  for (const auto& url : urls) {
    replies.push_back(
        std::async(std::launch::async, [&proxy, url] { return request(proxy, url); }));
  }
  for (int i = 0; i < kStreams; ++i) {
    const auto reply = replies[i].get();
    EXPECT_EQ(reply.status, 200u) << i;
    EXPECT_TRUE(reply.body == bodies[i]) << i << ": " << reply.body.size() << " bytes";
  }
}

TEST_F(StreamProxy, ForwardsOnlyTheRangeAndConditionalHeaders) {
  upstream_.route("/a", [](const TestRequest&) { return TestReply{.body = "data"}; });
  request(proxy_, session_for("/a"), http::verb::get,
          {{"Range", "bytes=0-"},
           {"If-None-Match", "\"a\""},
           {"If-None-Match", "\"b\""},
           {"If-Range", "\"a\""},
           {"If-Modified-Since", "Wed, 21 Oct 2026 07:28:00 GMT"},
           {"Cookie", "session=1"},
           {"Authorization", "Bearer x"},
           {"Referer", "orvane://localhost/"},
           {"Accept", "video/*"}});
  const auto requests = upstream_.requests();
  ASSERT_EQ(requests.size(), 1u);
  std::multimap<std::string, std::string> expected = {
      {"accept", "*/*"},
      {"host", "media.test:" + std::to_string(upstream_.port())},
      {"if-modified-since", "Wed, 21 Oct 2026 07:28:00 GMT"},
      {"if-none-match", "\"a\""},
      {"if-none-match", "\"b\""},
      {"if-range", "\"a\""},
      {"range", "bytes=0-"},
      {"user-agent",
       "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/120 Safari/537.36"},
  };
  EXPECT_EQ(requests[0].headers, expected);
}

TEST_F(StreamProxy, HeadAnswersTheUpstreamHeadersWithoutBodyOrEvents) {
  upstream_.route("/a", [](const TestRequest& request) {
    EXPECT_EQ(request.method, "HEAD");
    return TestReply{.headers = {{"Content-Type", "video/mp4"}, {"Accept-Ranges", "bytes"}},
                     .body = "0123456789"};
  });
  const auto reply = request(proxy_, session_for("/a"), http::verb::head);
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(header(reply, "content-length"), "10");
  EXPECT_EQ(header(reply, "content-type"), "video/mp4");
  EXPECT_EQ(header(reply, "accept-ranges"), "bytes");
  EXPECT_EQ(reply.body, "");
  EXPECT_TRUE(proxy_.events().empty());
}

TEST_F(StreamProxy, EmitsStartedBeforeTheBodyAndFirstByteOnceAtTheFirstChunk) {
  upstream_.route("/held", [](const TestRequest&) {
    return TestReply{.status = 206,
                     .headers = {{"Content-Range", "bytes 0-1048575/1048576"}},
                     .generated_size = 1 << 20,
                     .stall_after = 0};
  });
  upstream_.route("/full", [](const TestRequest& request) {
    EXPECT_EQ(request.header("range"), "bytes=0-");
    return TestReply{.status = 206,
                     .headers = {{"Content-Range", "bytes 0-2097151/2097152"}},
                     .generated_size = 2 << 20};
  });

  // The upstream sends its head and then nothing: the stream has started, no byte has come.
  const std::string held = session_for("/held");
  const std::string held_id = held.substr(held.find("/stream/") + 8, 36);
  {
    const auto parsed = testing::split_local_url(held);
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(parsed.endpoint);
    http::request<http::empty_body> message(http::verb::get, parsed.target, 11);
    http::write(socket, message);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    http::read_header(socket, buffer, parser);
    EXPECT_EQ(parser.get().result_int(), 206u);
    std::this_thread::sleep_for(100ms);
    const auto events = proxy_.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "stream-proxy://started");
    EXPECT_EQ(events[0].id, held_id);
  }

  const std::string full = session_for("/full");
  const std::string full_id = full.substr(full.find("/stream/") + 8, 36);
  const auto reply = request(proxy_, full, http::verb::get, {{"Range", "bytes=0-"}});
  EXPECT_EQ(reply.status, 206u);
  EXPECT_EQ(reply.body.size(), 2u << 20);
  EXPECT_EQ(header(reply, "content-range"), "bytes 0-2097151/2097152");
  ASSERT_GE(reply.events_at_head.size(), 2u);
  EXPECT_EQ(reply.events_at_head[1].name, "stream-proxy://started");
  const auto events = proxy_.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].name, "stream-proxy://started");
  EXPECT_EQ(events[1].id, full_id);
  EXPECT_EQ(events[2].name, "stream-proxy://first-byte");
  EXPECT_EQ(events[2].id, full_id);
}

TEST_F(StreamProxy, FollowsEightRedirectsAcrossHostsAndRefusesANinth) {
  const std::uint16_t port = upstream_.port();
  upstream_.route("/hop", [port](const TestRequest& request) {
    const int left = std::stoi(request.target.substr(request.target.find('=') + 1));
    if (left == 0) return TestReply{.body = "arrived"};
    const std::string host = left % 2 ? "cdn.test" : "media.test";
    const std::string next = "/hop?left=" + std::to_string(left - 1);
    // Absolute and relative locations alike, and every redirect status.
    const std::string location =
        left % 3 ? "http://" + host + ":" + std::to_string(port) + next : next;
    const unsigned statuses[] = {301, 302, 303, 307, 308};
    return TestReply{.status = statuses[left % 5], .headers = {{"Location", location}}};
  });
  const auto arrived = request(proxy_, session_for("/hop?left=8"));
  EXPECT_EQ(arrived.status, 200u);
  EXPECT_EQ(arrived.body, "arrived");
  EXPECT_EQ(upstream_.requests().size(), 9u);

  EXPECT_EQ(request(proxy_, session_for("/hop?left=9")).status, 502u);
  EXPECT_EQ(upstream_.requests().size(), 18u);
}

TEST_F(StreamProxy, ARedirectToABlockedAddressIsRefusedAndLogged) {
  const std::string port = std::to_string(upstream_.port());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://127.0.0.1:" + port + "/a", "stream proxy target host is not allowed"},
      {"http://169.254.1.1:" + port + "/a", "stream proxy target host is not allowed"},
      {"http://user:secret@loop.test:" + port + "/a",
       "stream proxy target resolves to a blocked network"},
      {"http://unknown.test:" + port + "/a", "stream proxy target host could not be resolved"},
  };
  upstream_.route("/a", [](const TestRequest&) { return TestReply{.body = "data"}; });
  for (const auto& [location, reason] : cases) {
    upstream_.route("/redirect", [location](const TestRequest&) {
      return TestReply{.status = 302, .headers = {{"Location", location}}};
    });
    const std::string url = session_for("/redirect");
    ::testing::internal::CaptureStderr();
    const auto reply = request(proxy_, url);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(reply.status, 502u) << location;
    EXPECT_EQ(line_starting(log, "[stream-proxy] blocked"),
              "[stream-proxy] blocked target=" + net::redact_url(location) + " reason=" + reason);
    EXPECT_EQ(log.find("secret"), std::string::npos);
  }
  for (const auto& recorded : upstream_.requests()) EXPECT_EQ(recorded.target, "/redirect");
}

TEST_F(StreamProxy, WritesOneAccessLinePerRequestWithCredentialsHidden) {
  upstream_.route("/live/someone/hunter2/42.ts",
                  [](const TestRequest&) { return TestReply{.body = "data"}; });
  const std::string target = "http://me:pa55@media.test:" + std::to_string(upstream_.port()) +
                             "/live/someone/hunter2/42.ts?token=t0ken";
  auto url = proxy_.prepare(target, "42.ts");
  ASSERT_TRUE(url);
  const std::string id = url->substr(url->find("/stream/") + 8, 36);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(request(proxy_, *url, http::verb::get, {{"Range", "bytes=10-"}}).status, 200u);
  EXPECT_EQ(request(proxy_, *url, http::verb::head).status, 200u);
  const std::string log = ::testing::internal::GetCapturedStdout();
  const std::string redacted = net::redact_url(target);
  EXPECT_EQ(log, "[stream-proxy] GET target=" + redacted +
                     " range=Some(\"bytes=10-\")\n[stream-proxy] HEAD target=" + redacted +
                     " range=None\n");
  for (const std::string& secret :
       {std::string("pa55"), std::string("hunter2"), std::string("t0ken"), id}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST_F(StreamProxy, AnUpstreamThatDoesNotAnswerIsLoggedAndAnswered502) {
  net::testing::RefusingPort refusing;
  const std::string target =
      "http://media.test:" + std::to_string(refusing.port()) + "/a?password=pw";
  auto url = proxy_.prepare(target, "a.ts");
  ASSERT_TRUE(url);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(request(proxy_, *url).status, 502u);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(line_starting(log, "[stream-proxy] upstream"),
            "[stream-proxy] upstream error target=" + net::redact_url(target));
  EXPECT_TRUE(proxy_.events().empty());
}

// An upstream that answers one GET with an endless body, counting what it could send, and
// notes when the proxy closed its connection.
class EndlessUpstream {
 public:
  // Sends `burst` bytes, then (when `hold`) waits for the connection to close; otherwise sends
  // for as long as the proxy reads. Without `announced` the body has no length and would end
  // with the connection.
  EndlessUpstream(std::size_t burst, bool hold, bool announced = true) : announced_(announced) {
    acceptor_.open(tcp::v4());
    acceptor_.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    acceptor_.listen();
    thread_ = std::thread([this, burst, hold] { serve(burst, hold); });
  }
  ~EndlessUpstream() { thread_.join(); }

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  std::uint64_t sent() const { return sent_.load(); }
  // Waits for the close for up to `limit`; true when it came.
  bool closed_within(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return closed_changed_.wait_for(lock, limit, [this] { return closed_; });
  }

 private:
  void serve(std::size_t burst, bool hold) {
    tcp::socket socket(io_);
    acceptor_.accept(socket);
    boost::system::error_code ec;
    asio::streambuf head;
    asio::read_until(socket, head, "\r\n\r\n", ec);
    // Plain system calls from here on: they honour the socket time-outs (Asio's blocking calls
    // would poll past them), so a proxy that never lets go fails the test instead of hanging it.
    const int fd = socket.native_handle();
    timeval five_seconds{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &five_seconds, sizeof five_seconds);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &five_seconds, sizeof five_seconds);
    std::string out = announced_ ? "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n"
                                 : "HTTP/1.1 200 OK\r\n\r\n";
    ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    out.assign(64 * 1024, 'x');
    ssize_t result = 0;
    while (!hold || sent_ < burst) {
      result = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
      if (result <= 0) break;
      sent_ += static_cast<std::uint64_t>(result);
    }
    if (hold) {
      char byte;
      result = ::recv(fd, &byte, 1, 0);
    }
    const bool timed_out = result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    std::lock_guard lock(mutex_);
    closed_ = !timed_out;
    closed_changed_.notify_all();
  }

  bool announced_;
  asio::io_context io_;
  tcp::acceptor acceptor_{io_};
  std::atomic<std::uint64_t> sent_{0};
  std::mutex mutex_;
  std::condition_variable closed_changed_;
  bool closed_ = false;
  std::thread thread_;
};

TEST(StreamProxyRelay, AClientThatLeavesMidBodyClosesTheUpstreamWithinASecond) {
  for (const bool upstream_silent : {true, false}) {
    ProxyApp proxy;
    EndlessUpstream upstream(256 * 1024, upstream_silent);
    auto url = proxy.prepare("http://media.test:" + std::to_string(upstream.port()) + "/live.ts",
                             "live.ts");
    ASSERT_TRUE(url);
    {
      const auto parsed = testing::split_local_url(*url);
      asio::io_context io;
      tcp::socket socket(io);
      socket.connect(parsed.endpoint);
      http::request<http::empty_body> message(http::verb::get, parsed.target, 11);
      http::write(socket, message);
      // Past the head and, from a silent upstream, all it sent: the proxy then waits on the
      // upstream alone and must learn of the client's leaving from the client's socket.
      beast::flat_buffer buffer;
      http::response_parser<http::buffer_body> parser;
      parser.body_limit(boost::none);
      http::read_header(socket, buffer, parser);
      std::string body(256 * 1024 - buffer.size(), '\0');
      asio::read(socket, asio::buffer(body));
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(upstream.closed_within(1000ms)) << (upstream_silent ? "silent" : "sending");
  }
}

TEST(StreamProxyRelay, AClientThatDoesNotReadHoldsTheUpstreamBack) {
  ProxyApp proxy;
  EndlessUpstream upstream(0, false);
  auto url =
      proxy.prepare("http://media.test:" + std::to_string(upstream.port()) + "/live.ts", "a.ts");
  ASSERT_TRUE(url);
  const auto parsed = testing::split_local_url(*url);
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(parsed.endpoint);
  http::request<http::empty_body> message(http::verb::get, parsed.target, 11);
  http::write(socket, message);
  std::this_thread::sleep_for(500ms);
  // Only what the sockets' own buffers hold on both legs, nowhere near half a second of loopback.
  EXPECT_LT(upstream.sent(), 64u << 20);
  std::string some(1 << 20, '\0');
  asio::read(socket, asio::buffer(some));
  std::this_thread::sleep_for(100ms);
  EXPECT_GT(upstream.sent(), 1u << 20);
  socket.close();
  EXPECT_TRUE(upstream.closed_within(1000ms));
}

// A client that leaves while the thread its relay runs on is busy with another stream: the
// upstream it left (one sent on in chunks) is let go all the same, and the other stream keeps
// flowing.
TEST(StreamProxyRelay, AClientThatLeavesWhileItsThreadRelaysAnotherStreamIsLetGo) {
  ProxyApp proxy(2, 1);
  EndlessUpstream busy_upstream(0, false);
  EndlessUpstream left_upstream(0, false, false);
  const auto open = [&](const EndlessUpstream& upstream) {
    auto url = proxy.prepare("http://media.test:" + std::to_string(upstream.port()) + "/live.ts",
                             "live.ts");
    EXPECT_TRUE(url);
    return testing::split_local_url(url.value_or("http://127.0.0.1:1/"));
  };
  asio::io_context io;
  const auto busy_url = open(busy_upstream);
  tcp::socket busy(io);
  busy.connect(busy_url.endpoint);
  http::write(busy, http::request<http::empty_body>(http::verb::get, busy_url.target, 11));
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> busy_read{0};
  std::atomic<bool> busy_ended{false};
  std::thread reader([&] {
    std::vector<char> into(1 << 20);
    boost::system::error_code ec;
    while (!stop && !ec) busy_read += busy.read_some(asio::buffer(into), ec);
    busy_ended = true;
  });
  {
    const auto left_url = open(left_upstream);
    tcp::socket socket(io);
    socket.connect(left_url.endpoint);
    http::write(socket, http::request<http::empty_body>(http::verb::get, left_url.target, 11));
    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    parser.body_limit(boost::none);
    http::read_header(socket, buffer, parser);
    std::string some(64 * 1024, '\0');
    asio::read(socket, asio::buffer(some));
  }
  EXPECT_TRUE(left_upstream.closed_within(1000ms));
  const auto before = busy_read.load();
  // A busy stream that ended would otherwise be waited for forever.
  while (busy_read.load() < before + (8u << 20) && !busy_ended) std::this_thread::yield();
  EXPECT_GE(busy_read.load(), before + (8u << 20));
  stop = true;
  reader.join();
  busy.close();
  EXPECT_TRUE(busy_upstream.closed_within(1000ms));
}

}  // namespace
}  // namespace orvane::stream_proxy

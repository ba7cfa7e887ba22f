/*
 * Runs the `fetch_url` command through the shell's dispatcher, from JSON arguments to JSON answer,
 * with the program's own target check in place. Argument errors and loopback refusals are tested
 * without any special setup. For a fetch that succeeds, `PrivateNetworkHost` builds a network
 * namespace with a private address and starts a server inside it.
 */
#include "fetch/fetch_url_command.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "net/testing/test_http_server.hpp"
#include "shell/dispatch_command.hpp"

namespace std {
// Placed in `std`, the namespace of `expected`, so that GoogleTest finds it by argument-dependent
// lookup and prints answers as JSON.
inline void PrintTo(const expected<orvane::shell::Json, orvane::shell::Json>& answer,
                    ostream* out) {
  *out << (answer ? "answer " + answer->dump() : "error " + answer.error().dump());
}
}  // namespace std

namespace orvane::fetch {
namespace {

using net::testing::TestHttpServer;
using net::testing::TestReply;
using net::testing::TestRequest;
using shell::Json;

// Calls the command the way the shell does and waits for its answer.
shell::InvokeAnswer call(shell::App& app, Json args) {
  // The resolver captures the promise by reference, which holds because `call` stays in `get`
  // until the answer is set.
  std::promise<shell::InvokeAnswer> answered;
  auto answer = answered.get_future();
  shell::Invoke invoke{"fetch_url", std::move(args),
                       shell::Resolver([&](shell::InvokeAnswer a) { answered.set_value(a); }), app};
  EXPECT_TRUE(shell::dispatch_command(invoke));
  return answer.get();
}

shell::App make_app() { return shell::App(shell::AppFolders{}); }

TEST(FetchUrlCommand, ReadsItsArgumentsByKey) {
  auto app = make_app();
  EXPECT_EQ(call(app, Json::object()),
            std::unexpected(Json("invalid args `url` for command `fetch_url`: command fetch_url "
                                 "missing required key url")));
  auto negative = call(app, {{"url", "http://media.test/"}, {"timeoutMs", -1}});
  ASSERT_FALSE(negative);
  EXPECT_TRUE(negative.error().get<std::string>().starts_with(
      "invalid args `timeoutMs` for command `fetch_url`: "))
      << negative.error();
  auto header = call(app, {{"url", "http://media.test/"}, {"headers", {{"accept", 1}}}});
  ASSERT_FALSE(header);
  EXPECT_TRUE(header.error().get<std::string>().starts_with(
      "invalid args `headers` for command `fetch_url`: "))
      << header.error();
  // These arguments are well formed, so the refusal comes from `parse_fetch_method`, before any
  // target check or connection.
  EXPECT_EQ(call(app, {{"url", "http://media.test/"}, {"method", "GET"}, {"body", "x"}}),
            std::unexpected(Json("fetch_url body is not allowed for GET or HEAD")));
}

TEST(FetchUrlCommand, TheShippedProgramNeverReachesLoopback) {
  TestHttpServer server;
  server.route("/", [](const TestRequest&) { return TestReply{.body = "reached"}; });
  auto app = make_app();
  // Covers the address, the name, IPv6 and the short form 127.1, which stands for 127.0.0.1.
  for (const std::string host : {"127.0.0.1", "localhost", "[::1]", "127.1"}) {
    EXPECT_EQ(call(app, {{"url", "http://" + host + ":" + std::to_string(server.port()) + "/"}}),
              std::unexpected(Json("stream proxy target host is not allowed")))
        << host;
  }
  // The error text alone would not show that no request was sent; the server's own list does.
  EXPECT_TRUE(server.requests().empty());
}

// A host of its own in a network namespace made for this test, reached over a veth pair with
// private addresses: the program's own target check admits it, so the real command fetches
// from it without any loopback exception. Needs root; the namespace is removed afterwards.
class PrivateNetworkHost {
 public:
  PrivateNetworkHost() {
    // 16384 is 256 times 64: 256 values for the third octet, each with 64 blocks of four
    // addresses. For pid 20000 the id is 3616, giving 10.213.56 and base 128, so the host side
    // gets .129 and the namespace side .130. The highest id, 16383, ends at .254.
    const int id = static_cast<int>(getpid() % 16384);
    name_ = "orvane-fetch-" + std::to_string(id);
    link_ = "ofh" + std::to_string(id);
    const std::string peer = "ofn" + std::to_string(id);
    // A /30 of its own per process, so test runs at the same time do not share routes.
    const std::string prefix = "10.213." + std::to_string(id / 64) + ".";
    const int base = (id % 64) * 4;
    local_ = prefix + std::to_string(base + 1);
    remote_ = prefix + std::to_string(base + 2);
    // Stops at the first command that fails. The peer is moved before it gets its address, because
    // an interface loses its addresses when it changes namespace.
    ready_ = run("ip netns add " + name_) &&
             run("ip link add " + link_ + " type veth peer name " + peer) &&
             run("ip link set " + peer + " netns " + name_) &&
             run("ip addr add " + local_ + "/30 dev " + link_) &&
             run("ip link set " + link_ + " up") &&
             run("ip netns exec " + name_ + " ip addr add " + remote_ + "/30 dev " + peer) &&
             run("ip netns exec " + name_ + " ip link set " + peer + " up");
  }
  // Also runs after a setup that failed halfway, hence the silenced errors. Deleting one end of a
  // veth pair removes the other.
  ~PrivateNetworkHost() {
    run("ip link del " + link_ + " 2>/dev/null");
    run("ip netns del " + name_ + " 2>/dev/null");
  }

  bool ready() const { return ready_; }
  const std::string& address() const { return remote_; }

  // Starts a server whose listening socket lives inside the namespace.
  std::unique_ptr<TestHttpServer> start_server() const {
    std::unique_ptr<TestHttpServer> server;
    // `setns` moves only the calling thread, so a short-lived one enters the namespace and the
    // test's own thread stays outside. A socket remains in the namespace it was created in, so the
    // server keeps working after the thread ends. The result is null when either the open or the
    // switch fails.
    std::thread([&] {
      int fd = open(("/var/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      if (setns(fd, CLONE_NEWNET) == 0)
        server = std::make_unique<TestHttpServer>(std::nullopt, remote_);
      close(fd);
    }).join();
    return server;
  }

 private:
  static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

  std::string name_, link_, local_, remote_;
  bool ready_ = false;
};

TEST(FetchUrlCommand, FetchesFromAPrivateNetworkHostThroughTheProgramsOwnCheck) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a network namespace";
  // Declared before the server, so it is destroyed after it and the namespace outlives the server
  // object.
  PrivateNetworkHost host;
  ASSERT_TRUE(host.ready()) << "could not set up the network namespace";
  auto server = host.start_server();
  ASSERT_TRUE(server);
  server->route("/", [](const TestRequest& request) {
    return TestReply{.body = "hello from " + request.header("host").value_or("?")};
  });
  auto app = make_app();
  const std::string origin = server->origin();
  EXPECT_EQ(call(app, {{"url", origin + "/"}, {"timeoutMs", 5000u}}),
            Json("hello from " + origin.substr(7)));
}

}  // namespace
}  // namespace orvane::fetch

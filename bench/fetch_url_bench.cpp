// fetch_url against a plain Beast client on the same 100 MiB body over loopback, and 50 calls at
// once against a server that answers each after a pause. Prints the figures and their ratios.

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fetch/fetch_url.hpp"
#include "net/testing/run_awaitable.hpp"
#include "net/testing/test_http_server.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using orvane::net::testing::run_awaitable;
using orvane::net::testing::TestHttpServer;
using orvane::net::testing::TestReply;
using orvane::net::testing::TestRequest;

constexpr std::uint64_t kBodySize = 100ull * 1024 * 1024;
constexpr int kConcurrentCalls = 50;
constexpr int kRounds = 5;
constexpr auto kPause = std::chrono::milliseconds(200);

// Peak resident memory since the last reset, in bytes (Linux keeps it per process).
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }
std::uint64_t peak_memory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

asio::awaitable<std::size_t> plain_beast_get(std::uint16_t port) {
  beast::tcp_stream stream(co_await asio::this_coro::executor);
  co_await stream.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                asio::use_awaitable);
  http::request<http::empty_body> request(http::verb::get, "/body", 11);
  request.set(http::field::host, "127.0.0.1");
  co_await http::async_write(stream, request, asio::use_awaitable);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(boost::none);
  co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
  co_return parser.get().body().size();
}

orvane::fetch::FetchEnvironment loopback_environment(std::uint16_t port) {
  // The benchmark measures the transfer, not the target check.
  return {.check_target = [port](const std::string&)
              -> asio::awaitable<std::expected<orvane::net::CheckedTarget, std::string>> {
            co_return orvane::net::CheckedTarget{
                "127.0.0.1", {tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)}};
          },
          .tls = nullptr};
}

template <class Work>
std::pair<double, std::uint64_t> measure(Work work) {
  reset_peak_memory();
  auto start = Clock::now();
  work();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return {seconds, peak_memory()};
}

}  // namespace

int main() {
  TestHttpServer server;
  server.route("/body", [](const TestRequest&) { return TestReply{.generated_size = kBodySize}; });
  server.route("/pause",
               [](const TestRequest&) { return TestReply{.body = "late", .delay = kPause}; });
  const auto port = server.port();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);

  // Alternating rounds, best of each, so that a busy machine disturbs the ratio less.
  double plain_s = 1e9, fetch_s = 1e9;
  std::uint64_t plain_peak = 0, fetch_peak = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto plain = measure([&] {
      if (run_awaitable(plain_beast_get(port)) != kBodySize) std::abort();
    });
    auto fetched = measure([&] {
      auto body = run_awaitable(
          orvane::fetch::fetch_url({.url = url + "/body"}, loopback_environment(port)));
      if (!body || body->size() != kBodySize) std::abort();
    });
    plain_s = std::min(plain_s, plain.first);
    fetch_s = std::min(fetch_s, fetched.first);
    plain_peak = std::max(plain_peak, plain.second);
    fetch_peak = std::max(fetch_peak, fetched.second);
  }

  asio::io_context io;
  int answered = 0;
  auto [concurrent_s, concurrent_peak] = measure([&] {
    for (int i = 0; i < kConcurrentCalls; ++i) {
      asio::co_spawn(io,
                     orvane::fetch::fetch_url({.url = url + "/pause"}, loopback_environment(port)),
                     [&](std::exception_ptr, std::expected<std::string, std::string> answer) {
                       if (answer) ++answered;
                     });
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) threads.emplace_back([&] { io.run(); });
    for (auto& thread : threads) thread.join();
  });

  const double mib = static_cast<double>(kBodySize) / (1024 * 1024);
  std::printf("100 MiB body, best of %d, plain Beast client: %.3f s, peak %.1f MiB\n", kRounds,
              plain_s, plain_peak / 1048576.0);
  std::printf("100 MiB body, best of %d, fetch_url:          %.3f s, peak %.1f MiB\n", kRounds,
              fetch_s, fetch_peak / 1048576.0);
  std::printf("time ratio fetch_url / plain: %.2f (goal <= 1.30)\n", fetch_s / plain_s);
  std::printf("peak memory / body: %.2f (goal < 2.50)\n", fetch_peak / (mib * 1048576.0));
  std::printf(
      "%d calls at once, each answered after %lld ms: %d answered in %.3f s "
      "(one after another would take %.1f s)\n",
      kConcurrentCalls, static_cast<long long>(kPause.count()), answered, concurrent_s,
      kConcurrentCalls * std::chrono::duration<double>(kPause).count());
  return answered == kConcurrentCalls ? 0 : 1;
}

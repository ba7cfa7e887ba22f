// fetch_url against curl on the same 100 MiB body over loopback, and 50 calls at once against a
// server that answers each after a pause. Prints the figures and their ratios. curl writes the
// body to /dev/null, fetch_url keeps it; each figure is the median of rounds that alternate the
// two, so that a busy machine weighs on both alike.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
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
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using orvane::net::testing::run_awaitable;
using orvane::net::testing::TestHttpServer;
using orvane::net::testing::TestReply;
using orvane::net::testing::TestRequest;

constexpr std::uint64_t kBodySize = 100ull * 1024 * 1024;
constexpr int kConcurrentCalls = 50;
// An odd count, so the median is a time that was really measured: the value at index 4 of nine
// sorted ones.
constexpr int kRounds = 9;
// Long beside the cost of a loopback call: 50 calls in sequence need at least 10 s, while calls
// that overlap can end in little more than 0.2 s.
constexpr auto kPause = std::chrono::milliseconds(200);

// Peak resident memory since the last reset, in bytes (Linux keeps it per process).
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }
// VmHWM is given in kB. stoull skips the padding and stops at the unit, so "VmHWM:  204800 kB"
// becomes 209715200 bytes; without such a line the result is 0.
std::uint64_t peak_memory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// Runs curl on the URL, its body thrown away; false when curl is missing or failed.
bool curl_get(const std::string& url) {
  const pid_t pid = fork();
  if (pid == 0) {
    // execlp searches PATH and returns only when curl could not be started; the 127 below then
    // reaches the parent as an ordinary failed exit.
    execlp("curl", "curl", "--silent", "--fail", "--output", "/dev/null", url.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sorts its own copy, so the caller's order stays. It needs at least one value; an even count
// gives the mean of the middle two, 2.5 for 1, 2, 3, 4.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Any URL resolves to the one loopback endpoint without a name lookup. No TLS context is given
// because the benchmark's URLs are plain http.
orvane::fetch::FetchEnvironment loopback_environment(std::uint16_t port) {
  // The benchmark measures the transfer, not the target check.
  return {.check_target = [port](const std::string&)
              -> asio::awaitable<std::expected<orvane::net::CheckedTarget, std::string>> {
            co_return orvane::net::CheckedTarget{
                "127.0.0.1", {tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)}};
          },
          .tls = nullptr};
}

// The reset comes before the clock starts, so it is not timed. The peak covers the whole process,
// the test server's memory included, not just what the work allocates.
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

  std::vector<double> curl_s, fetch_s;
  std::uint64_t fetch_peak = 0;
  bool have_curl = true;
  for (int round = 0; round < kRounds; ++round) {
    if (have_curl) {
      // The lambda sets have_curl during the measurement, so it must be read afterwards. A failed
      // run's time is dropped and later rounds skip curl.
      auto curled = measure([&] { have_curl = curl_get(url + "/body"); });
      if (have_curl) curl_s.push_back(curled.first);
    }
    // The body lives inside the lambda, so freeing it is timed too and the next round starts
    // without it. A failed or short transfer aborts before any figure is printed.
    auto fetched = measure([&] {
      auto body = run_awaitable(
          orvane::fetch::fetch_url({.url = url + "/body"}, loopback_environment(port)));
      if (!body || body->size() != kBodySize) std::abort();
    });
    fetch_s.push_back(fetched.first);
    // The worst round counts for memory, where the times use the median.
    fetch_peak = std::max(fetch_peak, fetched.second);
  }

  asio::io_context io;
  int answered = 0;
  // co_spawn only queues the calls; they start when the two threads enter io.run(), which returns
  // once no work is left, so the joins wait for the last call.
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
  if (have_curl) {
    std::printf("100 MiB body, median of %d, curl to /dev/null: %.3f s\n", kRounds, median(curl_s));
  } else {
    std::printf("curl is not installed or failed: no baseline\n");
  }
  std::printf("100 MiB body, median of %d, fetch_url (body kept): %.3f s, peak %.1f MiB\n", kRounds,
              median(fetch_s), fetch_peak / 1048576.0);
  if (have_curl) {
    std::printf("time ratio fetch_url / curl: %.2f (goal <= 1.50)\n",
                median(fetch_s) / median(curl_s));
  }
  std::printf("peak memory / body: %.2f (goal < 2.50)\n", fetch_peak / (mib * 1048576.0));
  std::printf(
      "%d calls at once, each answered after %lld ms: %d answered in %.3f s "
      "(one after another would take %.1f s)\n",
      kConcurrentCalls, static_cast<long long>(kPause.count()), answered, concurrent_s,
      kConcurrentCalls * std::chrono::duration<double>(kPause).count());
  // Only an unanswered call makes the exit status nonzero; a missed goal is merely printed.
  return answered == kConcurrentCalls ? 0 : 1;
}

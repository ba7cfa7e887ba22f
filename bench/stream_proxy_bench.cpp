// The stream proxy against the same upstream read directly, in one run: single-stream and
// 16-stream throughput, time to first byte, and memory growth under a slow reader.

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "stream_proxy/stream_proxy_test_support.hpp"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint64_t kFileSize = 512ull << 20;
constexpr std::size_t kPatternSize = 1 << 20;
constexpr std::size_t kReadSize = 1 << 20;

// Serves one 512 MiB file, generated from a repeating pattern, with single byte ranges.
class FileServer {
 public:
  FileServer() : pattern_(kPatternSize) {
    for (std::size_t i = 0; i < pattern_.size(); ++i) pattern_[i] = static_cast<char>(i * 131);
    acceptor_.open(tcp::v4());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    acceptor_.listen();
    asio::co_spawn(io_, accept_loop(), asio::detached);
    for (int i = 0; i < 4; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~FileServer() {
    io_.stop();
    for (auto& thread : threads_) thread.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::awaitable<void> accept_loop() {
    for (;;) {
      tcp::socket socket = co_await acceptor_.async_accept(asio::use_awaitable);
      asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    try {
      asio::streambuf request;
      co_await asio::async_read_until(socket, request, "\r\n\r\n", asio::use_awaitable);
      std::string head(asio::buffers_begin(request.data()), asio::buffers_end(request.data()));
      std::transform(head.begin(), head.end(), head.begin(), ::tolower);
      std::uint64_t first = 0, last = kFileSize - 1;
      bool ranged = false;
      if (auto at = head.find("range: bytes="); at != std::string::npos) {
        ranged = true;
        std::size_t used = 0;
        first = std::stoull(head.substr(at + 13), &used);
        const std::string rest = head.substr(at + 13 + used + 1);
        if (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0]))) {
          last = std::min<std::uint64_t>(std::stoull(rest), kFileSize - 1);
        }
      }
      std::string reply = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
      reply += "Content-Type: video/mp2t\r\nAccept-Ranges: bytes\r\nConnection: close\r\n";
      reply += "Content-Length: " + std::to_string(last - first + 1) + "\r\n";
      if (ranged) {
        reply += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) +
                 "/" + std::to_string(kFileSize) + "\r\n";
      }
      reply += "\r\n";
      co_await asio::async_write(socket, asio::buffer(reply), asio::use_awaitable);
      for (std::uint64_t at = first; at <= last;) {
        const std::size_t offset = at % kPatternSize;
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPatternSize - offset, last + 1 - at));
        co_await asio::async_write(socket, asio::buffer(pattern_.data() + offset, n),
                                   asio::use_awaitable);
        at += n;
      }
      socket.shutdown(tcp::socket::shutdown_send);
    } catch (const std::exception&) {
      // The reader left early: the slow-reader phase ends that way.
    }
  }

  std::vector<char> pattern_;
  asio::io_context io_;
  tcp::acceptor acceptor_{io_};
  std::vector<std::thread> threads_;
};

struct Fetched {
  std::uint64_t bytes = 0;
  Clock::duration first_byte{};
  Clock::duration total{};
};

// A plain blocking reader of one response; `pace` limits it to that many bytes per second.
Fetched fetch(const tcp::endpoint& endpoint, const std::string& target,
              const std::string& range = "", std::uint64_t pace = 0,
              Clock::duration run_for = Clock::duration::max()) {
  const auto start = Clock::now();
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(endpoint);
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!range.empty()) request += "Range: " + range + "\r\n";
  request += "\r\n";
  asio::write(socket, asio::buffer(request));

  std::vector<char> buffer(kReadSize);
  std::string head;
  std::uint64_t expected = 0;
  Fetched fetched;
  bool in_body = false;
  boost::system::error_code ec;
  for (;;) {
    std::size_t chunk = buffer.size();
    if (pace) chunk = 64 * 1024;
    const std::size_t n = socket.read_some(asio::buffer(buffer.data(), chunk), ec);
    if (ec) break;
    std::size_t body = n;
    if (!in_body) {
      head.append(buffer.data(), n);
      const auto end = head.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      in_body = true;
      const auto length_at = head.find("Content-Length: ");
      expected = std::stoull(head.substr(length_at + 16));
      body = head.size() - (end + 4);
    }
    if (body > 0 && fetched.bytes == 0) fetched.first_byte = Clock::now() - start;
    fetched.bytes += body;
    if (fetched.bytes >= expected) break;
    if (Clock::now() - start >= run_for) break;
    if (pace) {
      const auto due = start + std::chrono::microseconds(fetched.bytes * 1'000'000 / pace);
      std::this_thread::sleep_until(due);
    }
  }
  fetched.total = Clock::now() - start;
  return fetched;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Aggregate MB/s of `streams` readers at once, each reading `range` of the file.
double throughput(const tcp::endpoint& endpoint, const std::string& target, int streams,
                  const std::string& range) {
  std::vector<Fetched> results(streams);
  const auto start = Clock::now();
  std::vector<std::thread> readers;
  for (int i = 0; i < streams; ++i) {
    readers.emplace_back([&, i] { results[i] = fetch(endpoint, target, range); });
  }
  for (auto& reader : readers) reader.join();
  std::uint64_t bytes = 0;
  for (const auto& r : results) bytes += r.bytes;
  return static_cast<double>(bytes) / 1e6 / seconds(Clock::now() - start);
}

// The best of a few runs: the machine is shared, and the best run is the least disturbed.
double best_throughput(const tcp::endpoint& endpoint, const std::string& target, int streams,
                       const std::string& range, int runs) {
  double best = 0;
  for (int i = 0; i < runs; ++i) best = std::max(best, throughput(endpoint, target, streams, range));
  return best;
}

struct Percentiles {
  double median;
  double p99;
};

Percentiles first_byte_times(const tcp::endpoint& endpoint, const std::string& target, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    times.push_back(milliseconds(fetch(endpoint, target, "bytes=0-65535").first_byte));
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times[times.size() * 99 / 100]};
}

double rss_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace

int main() {
  using orvane::stream_proxy::testing::ProxyApp;
  using orvane::stream_proxy::testing::split_local_url;

  FileServer upstream;
  ProxyApp proxy;  // the program's own run-time threads
  const tcp::endpoint direct(asio::ip::make_address("127.0.0.1"), upstream.port());
  auto url = proxy.prepare("http://media.test:" + std::to_string(upstream.port()) + "/file.ts",
                           "file.ts");
  if (!url) {
    std::fprintf(stderr, "prepare failed: %s\n", url.error().c_str());
    return 1;
  }
  const auto proxied = split_local_url(*url);
  // The proxy's access lines would drown the figures.
  std::fflush(stdout);
  std::FILE* figures = fdopen(dup(fileno(stdout)), "w");
  if (!std::freopen("/dev/null", "w", stdout)) return 1;

  std::fprintf(figures, "stream proxy benchmark: upstream file %llu MiB on 127.0.0.1\n",
               static_cast<unsigned long long>(kFileSize >> 20));
  std::fflush(figures);

  const double single_direct = best_throughput(direct, "/file.ts", 1, "", 3);
  const double single_proxied = best_throughput(proxied.endpoint, proxied.target, 1, "", 3);
  std::fprintf(figures,
               "single stream (512 MiB): direct %.0f MB/s, proxied %.0f MB/s, ratio %.2f "
               "(goal >= 0.80)\n",
               single_direct, single_proxied, single_proxied / single_direct);
  std::fflush(figures);

  const std::string quarter = "bytes=0-" + std::to_string((kFileSize / 4) - 1);
  const double many_direct = best_throughput(direct, "/file.ts", 16, quarter, 2);
  const double many_proxied = best_throughput(proxied.endpoint, proxied.target, 16, quarter, 2);
  std::fprintf(figures,
               "16 concurrent streams (128 MiB each): direct %.0f MB/s, proxied %.0f MB/s, "
               "ratio %.2f\n",
               many_direct, many_proxied, many_proxied / many_direct);
  std::fflush(figures);

  const auto ttfb_direct = first_byte_times(direct, "/file.ts", 500);
  const auto ttfb_proxied = first_byte_times(proxied.endpoint, proxied.target, 500);
  std::fprintf(figures,
               "time to first byte (500 requests of 64 KiB): direct median %.3f ms p99 %.3f ms; "
               "proxied median %.3f ms p99 %.3f ms; overhead median %.3f ms (goal <= 2 ms), "
               "p99 %.3f ms\n",
               ttfb_direct.median, ttfb_direct.p99, ttfb_proxied.median, ttfb_proxied.p99,
               ttfb_proxied.median - ttfb_direct.median, ttfb_proxied.p99 - ttfb_direct.p99);
  std::fflush(figures);

  const double before = rss_mib();
  const auto slow = fetch(proxied.endpoint, proxied.target, "", 2'000'000, 10s);
  const double after = rss_mib();
  std::fprintf(figures,
               "slow reader (2 MB/s for %.1f s, %.1f MB read): RSS %.1f -> %.1f MiB, growth "
               "%.1f MiB (goal < 8 MiB)\n",
               seconds(slow.total), static_cast<double>(slow.bytes) / 1e6, before, after,
               after - before);
  std::fclose(figures);
  return 0;
}

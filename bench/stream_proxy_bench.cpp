// The stream proxy against the same upstream read directly and, where nginx is installed,
// relayed by an nginx set up for video, in one run: single-stream and 16-stream throughput with
// the relay's CPU seconds per GiB, time to first byte, and memory growth under a slow reader.
// Throughput figures are medians of rounds that alternate the three, so that a busy machine
// weighs on each alike.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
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
// Taken from the run-time's default thread counts, so the nginx worker count follows the program's
// setting when that changes.
const std::size_t kRelayThreads = orvane::shell::AsyncRuntime::Threads{}.transfer;

// Serves one 512 MiB file, generated from a repeating pattern, with single byte ranges; at
// /live.ts the same bytes end with the connection and carry no length, as a live stream's do.
class FileServer {
 public:
  FileServer() : pattern_(kPatternSize) {
    // 131 is odd, so the low byte runs through all 256 values before it repeats: 0, 131, 6, 137
    // and so on.
    for (std::size_t i = 0; i < pattern_.size(); ++i) pattern_[i] = static_cast<char>(i * 131);
    acceptor_.open(tcp::v4());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    // Port 0 lets the kernel choose a free port; port() reads back the one it chose.
    acceptor_.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    acceptor_.listen();
    // Queued before the threads start: io_.run() returns at once when the context has no work.
    asio::co_spawn(io_, accept_loop(), asio::detached);
    for (int i = 0; i < 4; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  // The threads use the context, the acceptor and the pattern, so they are stopped and joined
  // before any member is destroyed.
  ~FileServer() {
    io_.stop();
    for (auto& thread : threads_) thread.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::awaitable<void> accept_loop() {
    for (;;) {
      tcp::socket socket = co_await acceptor_.async_accept(asio::use_awaitable);
      // Each connection gets its own coroutine, so a slow reader does not hold up the accepting of
      // others.
      asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
    }
  }

  // Answers one request per connection. The whole head is read first, then the range, if any, sets
  // the inclusive bounds first and last, which drive both the headers and the body loop.
  asio::awaitable<void> serve(tcp::socket socket) {
    try {
      asio::streambuf request;
      co_await asio::async_read_until(socket, request, "\r\n\r\n", asio::use_awaitable);
      std::string head(asio::buffers_begin(request.data()), asio::buffers_end(request.data()));
      // Header names may come in any case, so the head is lowered once and all searches below use
      // lower case.
      std::transform(head.begin(), head.end(), head.begin(), ::tolower);
      const bool live = head.starts_with("get /live.ts ");
      std::uint64_t first = 0, last = kFileSize - 1;
      bool ranged = false;
      if (auto at = head.find("range: bytes="); at != std::string::npos) {
        ranged = true;
        std::size_t used = 0;
        first = std::stoull(head.substr(at + 13), &used);
        // Skips the 13 characters of the prefix, the digits of the first number and the dash. For
        // "range: bytes=0-65535" used is 1 and rest starts with 65535; for "bytes=100-" rest
        // starts with the line end, and last stays at the end of the file.
        const std::string rest = head.substr(at + 13 + used + 1);
        if (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0]))) {
          last = std::min<std::uint64_t>(std::stoull(rest), kFileSize - 1);
        }
      }
      std::string reply = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
      reply += "Content-Type: video/mp2t\r\nAccept-Ranges: bytes\r\nConnection: close\r\n";
      // last is inclusive, hence the + 1: bytes 0 to 65535 are 65536 bytes.
      if (!live) reply += "Content-Length: " + std::to_string(last - first + 1) + "\r\n";
      if (ranged) {
        reply += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) +
                 "/" + std::to_string(kFileSize) + "\r\n";
      }
      reply += "\r\n";
      co_await asio::async_write(socket, asio::buffer(reply), asio::use_awaitable);
      // Each write ends at the pattern's end or at last, whichever is nearer. From byte 1048000
      // the first write is at most 576 bytes, and the next starts at offset 0, so a byte's value
      // depends only on its position in the file.
      for (std::uint64_t at = first; at <= last;) {
        const std::size_t offset = at % kPatternSize;
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPatternSize - offset, last + 1 - at));
        // Completes only when the whole piece has been handed to the socket, so a reader that lags
        // also holds back this loop instead of filling memory.
        co_await asio::async_write(socket, asio::buffer(pattern_.data() + offset, n),
                                   asio::use_awaitable);
        at += n;
      }
      // Ends the sending side after the last byte; at /live.ts this is the reader's only sign that
      // the body is over.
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

// Both durations count from before the connection is opened. bytes leaves out the response head,
// and first_byte stays zero when no body arrives.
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
  // No length: the body ends with the connection.
  std::uint64_t expected = std::numeric_limits<std::uint64_t>::max();
  Fetched fetched;
  bool in_body = false;
  boost::system::error_code ec;
  for (;;) {
    std::size_t chunk = buffer.size();
    // Small reads keep a paced reader even: at 2 MB/s, 64 KiB is worth about 33 ms, while a full 1
    // MiB buffer would come in bursts half a second apart.
    if (pace) chunk = 64 * 1024;
    const std::size_t n = socket.read_some(asio::buffer(buffer.data(), chunk), ec);
    // The end of the connection arrives as an error too, so this is the normal way out for a body
    // without a length.
    if (ec) break;
    std::size_t body = n;
    if (!in_body) {
      // The head may come in several reads, so it is gathered until the blank line is found. The
      // read that completes it can already carry body bytes: with 300 bytes gathered and the blank
      // line at 196, 100 of them are body.
      head.append(buffer.data(), n);
      const auto end = head.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      in_body = true;
      // Comparing with end also covers a missing header, because npos is larger than any position;
      // expected then keeps its maximum and the loop reads until the connection ends.
      if (const auto length_at = head.find("Content-Length: "); length_at < end) {
        expected = std::stoull(head.substr(length_at + 16));
      }
      body = head.size() - (end + 4);
    }
    if (body > 0 && fetched.bytes == 0) fetched.first_byte = Clock::now() - start;
    fetched.bytes += body;
    if (fetched.bytes >= expected) break;
    // Looked at only after a read, so a read that blocks can run past the limit.
    if (Clock::now() - start >= run_for) break;
    if (pace) {
      // The due time comes from the total read so far, not from the last read, so one late wake-up
      // does not lower the average rate. At 2,000,000 bytes per second, 1,000,000 bytes are due
      // 0.5 s after the start.
      const auto due = start + std::chrono::microseconds(fetched.bytes * 1'000'000 / pace);
      std::this_thread::sleep_until(due);
    }
  }
  fetched.total = Clock::now() - start;
  return fetched;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The result of one round. The rate is in decimal megabytes, the volume in binary GiB, as the
// printed units say.
struct Run {
  double mb_per_s = 0;
  double cpu_s = 0;  // CPU of this process and of the nginx under test, while it ran
  double gib = 0;
};

// User and system time of every thread in this process, so the readers, the upstream and the proxy
// are counted together; compare() takes the direct read's share off again.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of a process and its children still running (nginx's workers).
double tree_cpu_seconds(pid_t pid) {
  // Contenders that run inside this process pass 0 and are already covered by
  // process_cpu_seconds().
  if (pid <= 0) return 0;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  double total = 0;
  std::vector<pid_t> pids = {pid};
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  for (pid_t child; children >> child;) pids.push_back(child);
  for (pid_t each : pids) {
    std::ifstream stat("/proc/" + std::to_string(each) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or parentheses, so only
    // the last one is a sure mark. In "123 (nginx) S 1" the text two characters further on starts
    // with S, the first field counted below.
    const auto close = text.rfind(')');
    // A process that has gone leaves the text empty and adds nothing.
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // utime and stime are the 12th and 13th fields after the name.
    for (int i = 0; i < 11 && fields >> field; ++i) {
    }
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    // Both times are in clock ticks: 150 ticks at 100 per second are 1.5 s.
    total += (utime + stime) / tick;
  }
  return total;
}

// `streams` readers at once, each reading `range` of the file.
Run throughput(const tcp::endpoint& endpoint, const std::string& target, int streams,
               const std::string& range, pid_t relay_process = 0) {
  // Sized before the threads start, so each reader writes its own element and the vector does not
  // move under them.
  std::vector<Fetched> results(streams);
  const double cpu_before = process_cpu_seconds() + tree_cpu_seconds(relay_process);
  const auto start = Clock::now();
  std::vector<std::thread> readers;
  for (int i = 0; i < streams; ++i) {
    readers.emplace_back([&, i] { results[i] = fetch(endpoint, target, range); });
  }
  for (auto& reader : readers) reader.join();
  // Runs from the first reader's start to the last one's end, so the rate is that of all streams
  // together: 16 streams of 128 MiB in one second give about 2147 MB/s and 2 GiB.
  const double elapsed = seconds(Clock::now() - start);
  std::uint64_t bytes = 0;
  for (const auto& r : results) bytes += r.bytes;
  return {static_cast<double>(bytes) / 1e6 / elapsed,
          process_cpu_seconds() + tree_cpu_seconds(relay_process) - cpu_before,
          static_cast<double>(bytes) / (1ull << 30)};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// An nginx of as many workers as the program has threads for relays, relaying the upstream with
// the settings a video relay uses: no buffering of the body, 256 KiB buffers.
class TunedNginx {
 public:
  // Gives nothing when no binary is found, the folder cannot be made or the port does not accept
  // in time; the caller then goes on without nginx figures.
  static std::optional<TunedNginx> start(std::uint16_t upstream_port) {
    const char* candidates[] = {"/usr/sbin/nginx", "/usr/bin/nginx"};
    std::string binary;
    for (const char* candidate : candidates) {
      // The loop does not stop at a match, so the later path wins when both exist.
      if (access(candidate, X_OK) == 0) binary = candidate;
    }
    if (binary.empty()) return std::nullopt;
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder_template[] = "/tmp/stream-proxy-bench-nginx-XXXXXX";
    if (!mkdtemp(folder_template)) return std::nullopt;
    TunedNginx nginx;
    nginx.folder_ = folder_template;
    nginx.port_ = free_port();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // fork. "daemon off" keeps the master in the forked process; otherwise pid_ would name a
    // process that has already left, and the signal, the wait and the CPU figures would miss
    // nginx.
    std::ofstream(nginx.folder_ + "/nginx.conf")
        << "daemon off;\nmaster_process on;\nworker_processes " << kRelayThreads << ";\n"
        << "pid " << nginx.folder_ << "/nginx.pid;\nerror_log " << nginx.folder_
        << "/error.log;\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n"
        << "  client_body_temp_path " << nginx.folder_ << ";\n  proxy_temp_path " << nginx.folder_
        << ";\n  server {\n    listen 127.0.0.1:" << nginx.port_ << ";\n"
        << "    location / {\n      proxy_pass http://127.0.0.1:" << upstream_port << ";\n"
        << "      proxy_buffering off;\n      proxy_buffer_size 256k;\n"
        << "      proxy_buffers 4 256k;\n    }\n  }\n}\n";
    nginx.pid_ = fork();
    if (nginx.pid_ == 0) {
      // A benchmark killed before its end takes its nginx with it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const std::string conf = nginx.folder_ + "/nginx.conf";
      execl(binary.c_str(), binary.c_str(), "-p", nginx.folder_.c_str(), "-c", conf.c_str(),
            nullptr);
      _exit(127);
    }
    // Ready once it accepts; it gives up after a few seconds.
    for (int i = 0; i < 500; ++i) {
      asio::io_context io;
      tcp::socket probe(io);
      boost::system::error_code ec;
      probe.connect(nginx.endpoint(), ec);
      // Returning moves nginx into the optional, which leaves 0 in the local's pid_, so its
      // destructor does nothing. On the way out below, the same destructor stops the child and
      // removes the folder.
      if (!ec) return nginx;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  // Taking the pid marks the source as empty. With both objects holding it, the first one
  // destroyed would stop the nginx still in use.
  TunedNginx(TunedNginx&& other) noexcept
      : pid_(std::exchange(other.pid_, 0)), port_(other.port_), folder_(other.folder_) {}
  ~TunedNginx() {
    if (pid_ <= 0) return;
    // SIGQUIT asks nginx to finish its work and leave. The wait comes before the removal because
    // nginx still uses its folder until it has ended.
    kill(pid_, SIGQUIT);
    waitpid(pid_, nullptr, 0);
    std::filesystem::remove_all(folder_);
  }

  tcp::endpoint endpoint() const { return {asio::ip::make_address("127.0.0.1"), port_}; }
  pid_t pid() const { return pid_; }

 private:
  TunedNginx() = default;

  // The acceptor closes on return, which frees the port for nginx to listen on.
  static std::uint16_t free_port() {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
  }

  pid_t pid_ = 0;
  std::uint16_t port_ = 0;
  std::string folder_;
};

// One way to reach the same bytes. process is set only for a relay in a process of its own, whose
// CPU time has to be read separately.
struct Contender {
  const char* name;
  tcp::endpoint endpoint;
  std::string target;
  pid_t process = 0;
  std::vector<Run> runs;
};

// Rounds that take the contenders in turn; prints each one's median throughput and the relay's
// CPU seconds per GiB over the direct read's (what the readers and the upstream cost alike).
void compare(std::FILE* out, const char* title, std::vector<Contender> contenders, int streams,
             const std::string& range, int rounds) {
  // The order of contenders has a meaning: direct first, the proxy second, nginx third if present.
  // The ratios below rely on these indexes, so at least two are needed.
  for (int round = 0; round < rounds; ++round) {
    for (auto& c : contenders)
      c.runs.push_back(throughput(c.endpoint, c.target, streams, range, c.process));
  }
  std::vector<double> mb(contenders.size()), cpu(contenders.size());
  for (std::size_t i = 0; i < contenders.size(); ++i) {
    std::vector<double> rates, per_gib;
    for (const auto& run : contenders[i].runs) {
      rates.push_back(run.mb_per_s);
      // Divided round by round before the median is taken, so each figure pairs a round's CPU time
      // with its own volume.
      per_gib.push_back(run.cpu_s / run.gib);
    }
    mb[i] = median(rates);
    cpu[i] = median(per_gib);
  }
  std::fprintf(out, "%s, median of %d alternating rounds:\n", title, rounds);
  for (std::size_t i = 0; i < contenders.size(); ++i) {
    std::fprintf(out, "  %-12s %6.0f MB/s  %.2fx direct", contenders[i].name, mb[i], mb[i] / mb[0]);
    // The readers' and the upstream's own cost: what a relay adds is weighed against it.
    if (i == 0) std::fprintf(out, "  readers and upstream CPU %.2f s/GiB", cpu[0]);
    // With 0.90 s/GiB for the direct read and 1.20 through a relay, the relay itself is charged
    // 0.30.
    if (i > 0) std::fprintf(out, "  relay CPU %.2f s/GiB", cpu[i] - cpu[0]);
    std::fprintf(out, "\n");
  }
  if (contenders.size() == 3) {
    std::fprintf(out,
                 "  proxy / tuned nginx: throughput %.2fx (goal >= 1.00), relay CPU per GiB "
                 "%.2fx (goal <= 1.00)\n",
                 mb[1] / mb[2], (cpu[1] - cpu[0]) / (cpu[2] - cpu[0]));
  }
  std::fprintf(out, "  proxy / direct: %.2f (goal >= 0.80)\n", mb[1] / mb[0]);
  std::fflush(out);
}

struct Percentiles {
  double median;
  double p99;
};

// Requests run one after another, each on a new connection, so the time includes connecting. For
// 500 sorted times the median is at index 250 and the p99 at index 495; count must be above zero.
Percentiles first_byte_times(const tcp::endpoint& endpoint, const std::string& target, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    times.push_back(milliseconds(fetch(endpoint, target, "bytes=0-65535").first_byte));
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times[times.size() * 99 / 100]};
}

// What is resident now, not the peak, so two readings can be subtracted to give growth.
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
  using orvane::stream_proxy::testing::ParsedUrl;
  using orvane::stream_proxy::testing::ProxyApp;
  using orvane::stream_proxy::testing::split_local_url;

  // Locals are destroyed in reverse order, so nginx and the proxy go before the upstream they read
  // from.
  FileServer upstream;
  ProxyApp proxy;  // the program's own run-time threads
  const tcp::endpoint direct(asio::ip::make_address("127.0.0.1"), upstream.port());
  auto url =
      proxy.prepare("http://media.test:" + std::to_string(upstream.port()) + "/file.ts", "file.ts");
  if (!url) {
    std::fprintf(stderr, "prepare failed: %s\n", url.error().c_str());
    return 1;
  }
  const auto proxied = split_local_url(*url);
  auto live_url =
      proxy.prepare("http://media.test:" + std::to_string(upstream.port()) + "/live.ts", "live.ts");
  if (!live_url) {
    std::fprintf(stderr, "prepare failed: %s\n", live_url.error().c_str());
    return 1;
  }
  const auto live_proxied = split_local_url(*live_url);
  // The proxy's access lines would drown the figures.
  std::fflush(stdout);
  // The duplicate must be taken before freopen points stdout at /dev/null; it keeps the original
  // output open for the figures.
  std::FILE* figures = fdopen(dup(fileno(stdout)), "w");
  if (!std::freopen("/dev/null", "w", stdout)) return 1;

  std::fprintf(figures,
               "stream proxy benchmark: upstream file %llu MiB on 127.0.0.1, %zu relay threads "
               "and as many nginx workers\n",
               static_cast<unsigned long long>(kFileSize >> 20), kRelayThreads);
  std::fflush(figures);

  // Started after the redirection, so nginx inherits the silenced stdout. The object lives until
  // main ends, so its process is there for all comparisons.
  const auto nginx = TunedNginx::start(upstream.port());
  if (!nginx) std::fprintf(figures, "nginx is not installed or did not start: no nginx figures\n");
  const auto contenders = [&](const std::string& file, const ParsedUrl& through_proxy) {
    std::vector<Contender> all = {{"direct", direct, file},
                                  {"proxy", through_proxy.endpoint, through_proxy.target}};
    // nginx passes the request path on unchanged, so it takes the upstream's own path, while the
    // proxy needs the target from its prepared URL.
    if (nginx) all.push_back({"tuned nginx", nginx->endpoint(), file, nginx->pid()});
    return all;
  };
  compare(figures, "single stream (512 MiB)", contenders("/file.ts", proxied), 1, "", 7);
  // The relay sends it on in chunks, whose few framing bytes count as read.
  compare(figures, "single stream ending with the connection (512 MiB)",
          contenders("/live.ts", live_proxied), 1, "", 7);
  // The end is inclusive: a quarter of 512 MiB is 134217728 bytes, so the range is
  // "bytes=0-134217727".
  const std::string quarter = "bytes=0-" + std::to_string((kFileSize / 4) - 1);
  compare(figures, "16 concurrent streams (128 MiB each)", contenders("/file.ts", proxied), 16,
          quarter, 5);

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
  // Ten seconds at 2 MB/s take about 20 MB of a 537 MB file, so a relay that read ahead without a
  // bound would have hundreds of megabytes to pile up. The upstream and the reader share this
  // process, so their memory is in both readings.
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

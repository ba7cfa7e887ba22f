// One 1 GiB file from a server on 127.0.0.1, fetched in one run by the program's transfer (probe,
// catalog records, the flush before the ready record), by `curl -o` and by `curl -o` followed by
// a flush of the file, each into the same folder, in alternating rounds. Beside them, the same
// size written from memory by the program's part writer and flushed, with no network at all: the
// transfer cannot be faster than its own writes on this disk, and where it is as fast, the disk
// is all that is left to gain on. Prints the times, the program's throughput beside each and
// the growth of the program's peak memory.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "downloads/body_reader.hpp"
#include "downloads/download_files.hpp"
#include "downloads/download_transfer.hpp"
#include "downloads/file_io.hpp"
#include "downloads/part_writer.hpp"
#include "downloads/testing/loopback_network.hpp"
#include "net/testing/run_awaitable.hpp"
#include "net/testing/test_http_server.hpp"
#include "shell_base/app.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace orvane;

constexpr std::uint64_t kFileSize = 1ull << 30;
constexpr int kRounds = 5;

double peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

double seconds_of(const std::string& command) {
  // Nothing of an earlier round still on its way to the disk.
  std::system("sync");
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The program's own part writer fed the whole size from memory in its batches, then flushed:
// the disk's part of a transfer, with no network at all.
double seconds_to_write_and_flush(const fs::path& file) {
  ::sync();
  const std::string batch(downloads::kBatchSize, 'x');
  const auto start = Clock::now();
  auto opened = downloads::OwnedFile::open(file, O_WRONLY | O_CREAT | O_TRUNC);
  if (!opened) {
    std::fprintf(stderr, "failed to open %s: %s\n", file.c_str(), opened.error().c_str());
    std::exit(1);
  }
  downloads::PartWriter writer(std::move(*opened), 0);
  std::expected<void, std::string> written;
  for (std::uint64_t done = 0; written && done < kFileSize; done += batch.size()) {
    written = writer.append(batch);
  }
  if (written) written = writer.sync();
  if (!written) {
    std::fprintf(stderr, "failed to write %s: %s\n", file.c_str(), written.error().c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The folder to write in: the disk the downloads would use.
  const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const fs::path work = root / ("orvane-download-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const fs::path curl_file = work / "curl.bin";

  net::testing::TestHttpServer server;
  server.route("/film.bin", [](const net::testing::TestRequest&) {
    return net::testing::TestReply{.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"v1\""}},
                                   .generated_size = kFileSize};
  });
  const std::string direct = server.origin() + "/film.bin";

  shell::App app({work / "config", work / "data", work / "cache"}, {.async = 2, .blocking = 4});
  boost::asio::thread_pool blocking(2);
  const auto network = downloads::testing::loopback_network(blocking.get_executor());

  std::vector<double> curl, curl_flushed, disk, program;
  double rss_first = 0;
  for (int round = 0; round < kRounds; ++round) {
    curl.push_back(seconds_of("curl -s -o " + curl_file.string() + " " + direct));
    fs::remove(curl_file);
    curl_flushed.push_back(seconds_of("curl -s -o " + curl_file.string() + " " + direct +
                                      " && sync " + curl_file.string()));
    fs::remove(curl_file);
    disk.push_back(seconds_to_write_and_flush(curl_file));
    fs::remove(curl_file);

    downloads::StartDownloadRequest request{.id = "bench:" + std::to_string(round),
                                            .url = server.origin("media.test") + "/film.bin",
                                            .file_name = "film.mp4",
                                            .title = "Film",
                                            .type = "movie",
                                            .playlist_id = "p",
                                            .item_id = std::to_string(round)};
    std::system("sync");
    const auto start = Clock::now();
    auto answer = net::testing::run_awaitable(downloads::start_download(app, request, network));
    program.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (!answer || answer->state != "ready") {
      std::fprintf(stderr, "transfer failed: %s\n",
                   answer ? answer->state.c_str() : answer.error().c_str());
      return 1;
    }
    fs::remove(*answer->local_path);
    if (round == 0) rss_first = peak_rss_mib();
  }
  const double rss_last = peak_rss_mib();
  app.runtime().shutdown();
  fs::remove_all(work);

  const double mib = static_cast<double>(kFileSize) / (1 << 20);
  const double c = median(curl), f = median(curl_flushed), d = median(disk), p = median(program);
  std::printf("download transfer benchmark: %.0f MiB from 127.0.0.1 into %s, median of %d rounds\n",
              mib, root.c_str(), kRounds);
  std::printf("  curl -o                 %6.2f s  %7.0f MiB/s\n", c, mib / c);
  std::printf("  curl -o, then flushed   %6.2f s  %7.0f MiB/s\n", f, mib / f);
  std::printf("  writer alone, flushed   %6.2f s  %7.0f MiB/s\n", d, mib / d);
  std::printf("  program (ready, flushed)%6.2f s  %7.0f MiB/s\n", p, mib / p);
  std::printf("  program / curl -o          %.2fx (goal >= 0.95x)\n", c / p);
  std::printf("  program / curl -o flushed  %.2fx\n", f / p);
  std::printf("  program / writer alone     %.2fx (1.00x: the disk is all that is left)\n", d / p);
  std::printf("  peak memory: %.1f MiB after the first transfer, %.1f MiB after the last\n",
              rss_first, rss_last);
  return 0;
}

/*
 * Gives each test its own application, HTTP server and temporary folder, then runs downloads
 * through them and collects what comes out. A test puts a ServedFile on a route with serve_file
 * and may alter it between requests, since the route's handler shares that object and reads it
 * afresh per request. A transfer is run to its end by start, left running by start_in_background,
 * or reached through the command dispatcher by call. The first two build their network from the
 * fixture's fields at that moment, so idle_timeout_ and target_check_ have to be set beforehand.
 * Progress events come in through the emitter, which records them under a mutex and then runs the
 * test's hook.
 */
#pragma once

// What the downloads tests share: a fresh application data folder, the recorded progress events,
// the loopback network, and a served file that answers HEAD, whole and ranged GETs the way a
// media server does.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/asio/thread_pool.hpp>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "downloads/download_network.hpp"
#include "downloads/download_records.hpp"
#include "downloads/download_transfer.hpp"
#include "downloads/testing/loopback_network.hpp"
#include "net/testing/run_awaitable.hpp"
#include "net/testing/test_http_server.hpp"
#include "shell_base/app.hpp"
#include "shell/dispatch_command.hpp"

namespace std {
// GoogleTest finds PrintTo through the argument's namespace, which for std::expected is std, so
// the overload has to live here. Failed assertions then show the value or the error text.
template <class T>
inline void PrintTo(const expected<T, string>& value, ostream* out) {
  if (value) {
    // The void case has to come first: the next test names const T&, which cannot be formed for
    // void.
    if constexpr (is_void_v<T>) {
      *out << "value";
    } else if constexpr (is_constructible_v<orvane::common::Json, const T&>) {
      *out << "value " << orvane::common::Json(*value).dump();
    } else {
      *out << "value";
    }
  } else {
    *out << "error \"" << value.error() << "\"";
  }
}
}  // namespace std

namespace orvane::downloads::testing {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using net::testing::TestHttpServer;
using net::testing::TestReply;
using net::testing::TestRequest;

// Bytes that differ by position, so a resume at the wrong offset cannot pass for the right file.
inline std::string pattern(std::size_t size, std::size_t from = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // With `from` set, the result equals that stretch of a longer pattern: pattern(10, 5) matches
    // bytes 5 to 14 of pattern(15).
    const std::size_t at = from + i;
    // The at / 251 term shifts the letters by one more step every 251 bytes, so the text does not
    // simply repeat every 26. Position 0 gives 'a', 1 gives 'h', and 251 gives (1757 + 1) % 26 =
    // 16, which is 'q'.
    bytes[i] = static_cast<char>('a' + (at * 7 + at / 251) % 26);
  }
  return bytes;
}

// A file on the media server. Changed between requests by the test, never during one.
struct ServedFile {
  std::string content;
  // The quotes are part of the header's value. Without a value the header is not sent.
  std::optional<std::string> etag = "\"v1\"";
  std::optional<std::string> last_modified;
  // When false, the answer says "Accept-Ranges: none" and a Range header is ignored, so the whole
  // content is sent.
  bool ranges = true;
  // A whole or ranged answer announces its full length but sends only this many bytes.
  std::optional<std::uint64_t> cut_after;
  // A ranged answer starts here instead of where it was asked to.
  std::optional<std::uint64_t> wrong_start;
};

inline net::testing::TestRoute serve(std::shared_ptr<ServedFile> file) {
  return [file](const TestRequest& request) {
    TestReply reply;
    if (file->etag) reply.headers.emplace_back("ETag", *file->etag);
    if (file->last_modified) reply.headers.emplace_back("Last-Modified", *file->last_modified);
    reply.headers.emplace_back("Accept-Ranges", file->ranges ? "bytes" : "none");
    const std::string& content = file->content;
    std::uint64_t start = 0;
    // For empty content this wraps to the largest value, and end - start + 1 below wraps back to
    // 0, which gives an empty body.
    std::uint64_t end = content.size() - 1;
    const auto range = request.header("range");
    // A validator that no longer matches asks for the whole file, as RFC 9110 has it.
    const auto if_range = request.header("if-range");
    // A request without If-Range counts as current. An unset etag or last_modified never equals a
    // validator that was sent.
    const bool current = !if_range || if_range == file->etag || if_range == file->last_modified;
    if (file->ranges && current && range && range->starts_with("bytes=")) {
      const std::string spec = range->substr(6);
      start = std::stoull(spec.substr(0, spec.find('-')));
      const std::string last = spec.substr(spec.find('-') + 1);
      // "bytes=100-" keeps the end at the last byte, while "bytes=100-199" sets it to 199 and
      // yields 100 bytes, as both ends are inclusive.
      if (!last.empty()) end = std::stoull(last);
      // Replaced before the header and the body are made, so the two agree with each other and
      // differ only from what was asked.
      if (file->wrong_start) start = *file->wrong_start;
      reply.status = 206;
      reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                      std::to_string(end) + "/" +
                                                      std::to_string(content.size()));
    }
    reply.body = content.substr(start, end - start + 1);
    if (file->cut_after && *file->cut_after < reply.body.size()) {
      // The length is taken before the body is cut. A body of 1000 bytes with cut_after 300
      // announces 1000 and sends 300, which looks like a connection lost midway.
      reply.announced_length = reply.body.size();
      reply.body.resize(*file->cut_after);
    }
    return reply;
  };
}

// With the default id and file name, output_file_name gives "vod_1_42-Film.mkv".
inline StartDownloadRequest film_request(std::string url, std::string id = "vod:1:42",
                                         std::string file_name = "Film.mkv") {
  StartDownloadRequest request;
  request.id = std::move(id);
  request.url = std::move(url);
  request.file_name = std::move(file_name);
  request.title = "Film";
  request.type = "movie";
  request.playlist_id = "pl1";
  request.item_id = "42";
  return request;
}

inline std::string read_file(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, so check for existence separately where
  // the difference matters.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& path, std::string_view bytes) {
  // Replaces earlier content. The temporary stream closes at the end of the statement, so the
  // bytes are written out before the function returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

class DownloadsTest : public ::testing::Test {
 protected:
  // root_ must stay declared before app_, because members are initialized in declaration order and
  // folders reads root_.
  DownloadsTest() : root_(make_root()), app_(folders(root_), {.async = 3, .blocking = 2}) {
    app_.set_event_emitter([this](std::string_view name, const common::Json& payload) {
      EXPECT_EQ(name, kDownloadProgressEvent);
      auto entry = common::read_json<DownloadCatalogEntry>(payload);
      // The expectation does not stop the run: a payload that cannot be read back fails the test
      // and is left out of events_.
      EXPECT_TRUE(entry) << payload.dump();
      std::function<void(const DownloadCatalogEntry&)> hook;
      {
        std::lock_guard lock(events_mutex_);
        if (entry) events_.push_back(*entry);
        // The hook is copied under the lock and called after its release, so it may itself call
        // events() or on_event() without locking the mutex twice. The entry is already recorded by
        // then.
        hook = on_event_;
      }
      if (hook && entry) hook(*entry);
      return std::expected<void, std::string>();
    });
  }

  ~DownloadsTest() override {
    // Shutdown comes before the members go away: the emitter captures this and uses the event
    // members, which are declared after app_ and so destroyed before it.
    app_.runtime().shutdown();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  DownloadNetwork network() {
    DownloadNetwork network = loopback_network(blocking_.get_executor(), idle_timeout_);
    if (target_check_) network.check_target = target_check_;
    return network;
  }

  std::string url(const std::string& host, const std::string& path) const {
    return server_.origin(host) + path;
  }

  std::shared_ptr<ServedFile> serve_file(const std::string& path, std::size_t size) {
    auto file = std::make_shared<ServedFile>();
    file->content = pattern(size);
    server_.route(path, serve(file));
    // The route holds the same object, so changes made through the returned pointer show in later
    // answers.
    return file;
  }

  std::expected<DownloadCatalogEntry, std::string> start(const StartDownloadRequest& request) {
    return net::testing::run_awaitable(start_download(app_, request, network()));
  }

  // Starts the transfer on the application's run time, as the command does.
  std::future<std::expected<DownloadCatalogEntry, std::string>> start_in_background(
      StartDownloadRequest request) {
    // Shared with the completion handler, so the promise outlives this function while the transfer
    // runs.
    auto promise =
        std::make_shared<std::promise<std::expected<DownloadCatalogEntry, std::string>>>();
    auto answer = promise->get_future();
    asio::co_spawn(
        app_.runtime().executor(), start_download(app_, std::move(request), network()),
        [promise](std::exception_ptr, std::expected<DownloadCatalogEntry, std::string> r) {
          promise->set_value(std::move(r));
        });
    return answer;
  }

  // Calls a command through the dispatcher, as the shell does, and waits for its answer.
  shell::InvokeAnswer call(std::string command, common::Json args = common::Json::object()) {
    auto promise = std::make_shared<std::promise<shell::InvokeAnswer>>();
    auto answer = promise->get_future();
    shell::Invoke invoke{
        std::move(command), std::move(args),
        shell::Resolver([promise](shell::InvokeAnswer a) { promise->set_value(std::move(a)); }),
        app_};
    EXPECT_TRUE(shell::dispatch_command(invoke));
    return answer.get();
  }

  std::vector<DownloadCatalogEntry> events() {
    // Returns a copy taken under the lock, since events may still be arriving from other threads.
    std::lock_guard lock(events_mutex_);
    return events_;
  }

  void on_event(std::function<void(const DownloadCatalogEntry&)> hook) {
    std::lock_guard lock(events_mutex_);
    // Replaces the earlier hook. An event that has already copied the old one may still call it
    // once more.
    on_event_ = std::move(hook);
  }

  fs::path dir() const { return root_ / "data" / "downloads"; }

  fs::path root_;
  std::chrono::milliseconds idle_timeout_ = kIdleTimeout;
  // In place of the loopback network's own check when set.
  DownloadTargetCheck target_check_;
  asio::thread_pool blocking_{2};
  TestHttpServer server_;
  shell::App app_;

 private:
  static fs::path make_root() {
    // mkdtemp writes the unique name over the X's in place, so it needs a writable,
    // null-terminated buffer, which data() on a non-const string gives.
    std::string templ = (fs::temp_directory_path() / "orvane-downloads-XXXXXX").string();
    return fs::path(mkdtemp(templ.data()));
  }
  static shell::AppFolders folders(const fs::path& root) {
    return {root / "config", root / "data", root / "cache"};
  }

  std::mutex events_mutex_;
  std::vector<DownloadCatalogEntry> events_;
  std::function<void(const DownloadCatalogEntry&)> on_event_;
};

}  // namespace orvane::downloads::testing

#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/json_reader.hpp"
#include "common/poisonable_mutex.hpp"
#include "fetch/fetch_url.hpp"
#include "fetch/guide_reader.hpp"
#include "shell_base/app.hpp"

namespace orvane::fetch {

// A programme guide is downloaded and read here, as it arrives, and the page is handed only the
// programmes it keeps, a batch at a time: a week's guide is hundreds of megabytes of XML, and
// read in the web view it left that process holding several times the guide's compressed size.
// Kept programmes are handed over this many at a time, so that no one answer is long to read
// and the page never holds much of the answers it has read beside the programmes themselves.
inline constexpr std::size_t kGuideBatchProgrammes = 2'000;
// Body bytes gathered before the reader is given them: each hand-over is a hop to the blocking
// pool, where the reading runs so that it never holds up the threads of the other commands.
inline constexpr std::size_t kGuidePieceBytes = 256 * 1024;
// Downloads the page stopped reading without closing them are dropped after this long.
inline constexpr std::chrono::seconds kGuideIdleLimit{120};
inline constexpr std::size_t kMaxGuideDownloads = 8;

inline constexpr std::string_view kGuideUnreachableMessage =
    "Cannot reach EPG guide URL. Check the XMLTV link and try again.";

struct OpenedGuide {
  std::string id;
};
void to_json(common::Json& json, const OpenedGuide& opened);

struct GuideBatch {
  std::vector<GuideProgramme> programmes;
  // The body has ended and every programme kept is in this batch or an earlier one.
  bool done = false;
};
void to_json(common::Json& json, const GuideBatch& batch);

// The open downloads of the process, by id.
class GuideDownloads {
 public:
  using Clock = std::chrono::steady_clock;

  // `reading_pool` is where the guide's bytes are inflated and read.
  GuideDownloads(FetchEnvironment environment, boost::asio::any_io_executor reading_pool)
      : environment_(std::move(environment)), reading_pool_(std::move(reading_pool)) {}

  // Fails as fetch_url does when the server cannot be reached or refuses the request.
  boost::asio::awaitable<std::expected<OpenedGuide, std::string>> open(
      std::string url, std::optional<std::uint64_t> timeout_ms);
  // The next batch of kept programmes; at the end of the body (or at a failure, whose text is
  // the one the user is shown) the download is closed.
  boost::asio::awaitable<std::expected<GuideBatch, std::string>> read(const std::string& id);
  // Forgets the download and ends its connection; an unknown id is no error.
  void close(const std::string& id);

 private:
  struct Download;
  using Table = std::unordered_map<std::string, std::shared_ptr<Download>>;

  FetchEnvironment environment_;
  boost::asio::any_io_executor reading_pool_;
  common::PoisonableMutex<Table> downloads_;
};

// The commands, over the process's downloads with the shipped program's target check.
boost::asio::awaitable<std::expected<OpenedGuide, std::string>> guide_fetch_open(
    shell::App& app, std::string url, std::optional<std::uint64_t> timeout_ms);
boost::asio::awaitable<std::expected<GuideBatch, std::string>> guide_fetch_read(shell::App& app,
                                                                                std::string id);
void guide_fetch_close(shell::App& app, std::string id);

}  // namespace orvane::fetch

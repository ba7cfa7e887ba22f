#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/json_reader.hpp"
#include "common/poisonable_mutex.hpp"
#include "fetch/fetch_url.hpp"
#include "shell_base/app.hpp"

namespace orvane::fetch {

// A programme guide is read by the page a piece at a time while the server sends it, so that a
// guide of hundreds of megabytes never sits whole in memory on either side, and its bytes reach
// the page as they came (gzip or another encoding than UTF-8 included).
inline constexpr std::size_t kGuidePieceBytes = 256 * 1024;
// Downloads the page stopped reading without closing them are dropped after this long.
inline constexpr std::chrono::seconds kGuideIdleLimit{120};
inline constexpr std::size_t kMaxGuideDownloads = 8;

struct OpenedGuide {
  std::string id;
  std::optional<std::string> content_type;
};
void to_json(common::Json& json, const OpenedGuide& opened);

struct GuidePiece {
  // The piece's bytes in base64; empty only at the end.
  std::string data;
  bool done = false;
};
void to_json(common::Json& json, const GuidePiece& piece);

// The open downloads of the process, by id.
class GuideDownloads {
 public:
  using Clock = std::chrono::steady_clock;

  explicit GuideDownloads(FetchEnvironment environment) : environment_(std::move(environment)) {}

  boost::asio::awaitable<std::expected<OpenedGuide, std::string>> open(
      std::string url, std::optional<std::uint64_t> timeout_ms);
  // The next piece; at the end of the body (or at a failure) the download is closed.
  boost::asio::awaitable<std::expected<GuidePiece, std::string>> read(const std::string& id);
  // Forgets the download and ends its connection; an unknown id is no error.
  void close(const std::string& id);

 private:
  struct Download;
  using Table = std::unordered_map<std::string, std::shared_ptr<Download>>;

  FetchEnvironment environment_;
  common::PoisonableMutex<Table> downloads_;
};

// The commands, over the process's downloads with the shipped program's target check.
boost::asio::awaitable<std::expected<OpenedGuide, std::string>> guide_fetch_open(
    shell::App& app, std::string url, std::optional<std::uint64_t> timeout_ms);
boost::asio::awaitable<std::expected<GuidePiece, std::string>> guide_fetch_read(shell::App& app,
                                                                                std::string id);
void guide_fetch_close(shell::App& app, std::string id);

}  // namespace orvane::fetch

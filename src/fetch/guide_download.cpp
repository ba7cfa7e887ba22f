/*
 * Keeps open guide downloads in a table and turns each body into batches of programmes. open sends
 * the request and files the response with a new reader under a fresh id; read pulls bytes, has the
 * reader parse them on the pool and hands over what was kept; close drops the entry. The table's
 * lock is never held across a co_await, so the reading flag is what keeps a second read and the
 * idle sweep away from a download in use.
 */
#include "fetch/guide_download.hpp"

#include <algorithm>
#include <iterator>

#include "common/run_blocking.hpp"
#include "common/uuid.hpp"

namespace orvane::fetch {

namespace {

constexpr std::string_view kLockPoisoned = "guide download lock poisoned";

// Wall-clock time, since a guide's programmes carry calendar times; idle times use the steady
// clock instead.
std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Held by shared_ptr so that a read waiting on the network or the pool keeps its response and
// reader alive even if close erases the entry meanwhile.
struct GuideDownloads::Download {
  Download(net::HttpResponse r, std::optional<std::string> content_type)
      : response(std::move(r)), reader(seconds_now(), std::move(content_type)) {}
  net::HttpResponse response;
  GuideReader reader;
  // Programmes read but not handed over yet, and whether the body has been read to its end.
  std::vector<GuideProgramme> kept;
  bool ended = false;
  Clock::time_point last_used = Clock::now();
  // Set and cleared under the table's lock. Whoever sets it alone may use the response, the reader
  // and kept.
  bool reading = false;
};

void to_json(common::Json& json, const OpenedGuide& opened) {
  json = common::Json::object();
  json["id"] = opened.id;
}

void to_json(common::Json& json, const GuideBatch& batch) {
  json = common::Json::object();
  json["programmes"] = batch.programmes;
  json["done"] = batch.done;
}

boost::asio::awaitable<std::expected<OpenedGuide, std::string>> GuideDownloads::open(
    std::string url, std::optional<std::uint64_t> timeout_ms) {
  FetchUrlArgs args{std::move(url), std::nullopt, timeout_ms, std::nullopt, std::nullopt};
  // No body limit: the body is read as it arrives and never held whole.
  auto response = co_await open_url(std::move(args), environment_, std::nullopt);
  if (!response) co_return std::unexpected(std::move(response.error()));

  std::optional<std::string> content_type;
  const auto& headers = response->headers();
  if (auto type = headers.find(boost::beast::http::field::content_type); type != headers.end()) {
    content_type = std::string(type->value());
  }
  OpenedGuide opened{common::uuid_v4()};
  auto table = downloads_.lock();
  if (!table) co_return std::unexpected(std::string(kLockPoisoned));
  const auto now = Clock::now();
  // Idle downloads are dropped here and nowhere else, so one outlives its limit until the next
  // open. One that is being read stays, however long ago last_used was.
  std::erase_if(**table, [&](const auto& entry) {
    const bool idle = !entry.second->reading && now - entry.second->last_used > kGuideIdleLimit;
    if (idle) entry.second->response.cancel();
    return idle;
  });
  // Counted after the sweep and under the lock that also covers the insertion, so two opens at
  // once cannot both take the last place.
  if ((*table)->size() >= kMaxGuideDownloads) {
    co_return std::unexpected(std::string("too many guide downloads are open"));
  }
  (*table)->emplace(opened.id,
                    std::make_shared<Download>(std::move(*response), std::move(content_type)));
  co_return opened;
}

// The id is taken by reference and used again after the waits, so the caller must keep it alive
// until the coroutine ends.
boost::asio::awaitable<std::expected<GuideBatch, std::string>> GuideDownloads::read(
    const std::string& id) {
  std::shared_ptr<Download> download;
  {
    auto table = downloads_.lock();
    if (!table) co_return std::unexpected(std::string(kLockPoisoned));
    auto found = (*table)->find(id);
    if (found == (*table)->end() || found->second->reading) {
      co_return std::unexpected(std::string("guide download is not open"));
    }
    download = found->second;
    download->reading = true;
  }
  GuideReader& reader = download->reader;
  std::vector<GuideProgramme>& kept = download->kept;
  std::optional<std::string> failure;
  // Programmes left from the last call count first, so a call may need no network at all. With
  // 1,500 kept, a piece that adds 1,200 ends the loop at 2,700; 2,000 are handed over and 700
  // stay.
  while (!download->ended && kept.size() < kGuideBatchProgrammes) {
    std::string bytes;
    bool ended = false;
    while (bytes.size() < kGuidePieceBytes) {
      auto piece = co_await download->response.read_some();
      if (!piece) {
        failure = std::string(kGuideUnreachableMessage);
        break;
      }
      // An empty piece marks the end of the body. The bytes gathered so far are still pushed, and
      // finish runs after them.
      if (!*piece) {
        ended = true;
        break;
      }
      bytes.append(**piece);
    }
    if (failure) break;
    // Named, not a temporary of the co_await: g++ 12 destroys such a temporary's captures twice.
    auto push = [&reader, bytes = std::move(bytes), ended]() -> std::expected<void, std::string> {
      if (auto pushed = reader.push(bytes); !pushed) return pushed;
      return ended ? reader.finish() : std::expected<void, std::string>{};
    };
    // The reader is used on the pool while this coroutine waits, and here only after it resumes,
    // so never by two threads at once.
    auto read = co_await common::run_blocking(reading_pool_, std::move(push));
    if (!read) {
      failure = std::move(read.error());
      break;
    }
    download->ended = ended;
    std::ranges::move(reader.take(), std::back_inserter(kept));
  }
  GuideBatch batch;
  if (!failure) {
    const auto handed =
        kept.begin() + static_cast<std::ptrdiff_t>(std::min(kept.size(), kGuideBatchProgrammes));
    batch.programmes.assign(std::make_move_iterator(kept.begin()), std::make_move_iterator(handed));
    kept.erase(kept.begin(), handed);
    // With 2,700 left at the end of the body, the first batch is not done and the next, of 700,
    // is. A guide that keeps nothing gives one empty batch that is done.
    batch.done = download->ended && kept.empty();
  }
  {
    auto table = downloads_.lock();
    if (!table) co_return std::unexpected(std::string(kLockPoisoned));
    download->reading = false;
    download->last_used = Clock::now();
    // Erasing by id does nothing if close has already removed the entry. On a failure the
    // programmes still kept are dropped with the download.
    if (batch.done || failure) {
      download->response.cancel();
      (*table)->erase(id);
    }
  }
  if (failure) co_return std::unexpected(std::move(*failure));
  co_return batch;
}

void GuideDownloads::close(const std::string& id) {
  auto table = downloads_.lock();
  if (!table) return;
  auto found = (*table)->find(id);
  if (found == (*table)->end()) return;
  found->second->response.cancel();
  (*table)->erase(found);
}

boost::asio::awaitable<std::expected<OpenedGuide, std::string>> guide_fetch_open(
    shell::App& app, std::string url, std::optional<std::uint64_t> timeout_ms) {
  co_return co_await app.state<GuideDownloads>().open(std::move(url), timeout_ms);
}

// The id is a parameter by value, so it lives in this coroutine's frame for as long as read refers
// to it.
boost::asio::awaitable<std::expected<GuideBatch, std::string>> guide_fetch_read(shell::App& app,
                                                                                std::string id) {
  co_return co_await app.state<GuideDownloads>().read(id);
}

void guide_fetch_close(shell::App& app, std::string id) { app.state<GuideDownloads>().close(id); }

}  // namespace orvane::fetch

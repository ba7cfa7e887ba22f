#include "fetch/guide_download.hpp"

#include <openssl/evp.h>

#include "common/uuid.hpp"

namespace orvane::fetch {

namespace {

constexpr std::string_view kLockPoisoned = "guide download lock poisoned";

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace

struct GuideDownloads::Download {
  explicit Download(net::HttpResponse r) : response(std::move(r)) {}
  net::HttpResponse response;
  Clock::time_point last_used = Clock::now();
  bool reading = false;
};

void to_json(common::Json& json, const OpenedGuide& opened) {
  json = common::Json::object();
  json["id"] = opened.id;
  json["contentType"] = opened.content_type ? common::Json(*opened.content_type) : common::Json();
}

void to_json(common::Json& json, const GuidePiece& piece) {
  json = common::Json::object();
  json["data"] = piece.data;
  json["done"] = piece.done;
}

boost::asio::awaitable<std::expected<OpenedGuide, std::string>> GuideDownloads::open(
    std::string url, std::optional<std::uint64_t> timeout_ms) {
  FetchUrlArgs args{std::move(url), std::nullopt, timeout_ms, std::nullopt, std::nullopt};
  // No body limit: the page reads the body a piece at a time.
  auto response = co_await open_url(std::move(args), environment_, std::nullopt);
  if (!response) co_return std::unexpected(std::move(response.error()));

  OpenedGuide opened{common::uuid_v4(), std::nullopt};
  const auto& headers = response->headers();
  if (auto type = headers.find(boost::beast::http::field::content_type); type != headers.end()) {
    opened.content_type = std::string(type->value());
  }
  auto table = downloads_.lock();
  if (!table) co_return std::unexpected(std::string(kLockPoisoned));
  const auto now = Clock::now();
  std::erase_if(**table, [&](const auto& entry) {
    const bool idle = !entry.second->reading && now - entry.second->last_used > kGuideIdleLimit;
    if (idle) entry.second->response.cancel();
    return idle;
  });
  if ((*table)->size() >= kMaxGuideDownloads) {
    co_return std::unexpected(std::string("too many guide downloads are open"));
  }
  (*table)->emplace(opened.id, std::make_shared<Download>(std::move(*response)));
  co_return opened;
}

boost::asio::awaitable<std::expected<GuidePiece, std::string>> GuideDownloads::read(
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
  std::string bytes;
  bool done = false;
  std::optional<std::string> failure;
  while (bytes.size() < kGuidePieceBytes) {
    auto piece = co_await download->response.read_some();
    if (!piece) {
      failure = "Failed to read response body: " + piece.error().message;
      break;
    }
    if (!*piece) {
      done = true;
      break;
    }
    bytes.append(**piece);
  }
  {
    auto table = downloads_.lock();
    if (!table) co_return std::unexpected(std::string(kLockPoisoned));
    download->reading = false;
    download->last_used = Clock::now();
    if (done || failure) (*table)->erase(id);
  }
  if (failure) co_return std::unexpected(std::move(*failure));
  co_return GuidePiece{base64(bytes), done};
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

boost::asio::awaitable<std::expected<GuidePiece, std::string>> guide_fetch_read(shell::App& app,
                                                                                std::string id) {
  co_return co_await app.state<GuideDownloads>().read(id);
}

void guide_fetch_close(shell::App& app, std::string id) { app.state<GuideDownloads>().close(id); }

}  // namespace orvane::fetch

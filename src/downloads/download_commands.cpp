#include "downloads/download_commands.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "downloads/catalog_store.hpp"
#include "downloads/download_files.hpp"
#include "downloads/download_network.hpp"
#include "downloads/download_probe.hpp"
#include "downloads/download_registry.hpp"
#include "downloads/download_transfer.hpp"
#include "downloads/file_io.hpp"
#include "downloads/stale_records.hpp"
#include "stream_proxy/shared_files.hpp"

namespace orvane::downloads {

namespace fs = std::filesystem;
using boost::asio::awaitable;

namespace {

constexpr int kClearWaits = 50;
constexpr std::chrono::milliseconds kClearWaitStep{100};

bool is_bare_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && fs::path(name).filename() == name;
}

// Every entry of the folder that is not a folder itself (a link to one included), then the
// catalog's temporary file. Stops at the first failure.
std::expected<void, std::string> remove_download_artifacts(const fs::path& dir) {
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  if (error) return std::unexpected("Failed to read downloads directory: " + error.message());
  for (const fs::directory_iterator end; entries != end;) {
    const fs::file_status status = entries->symlink_status(error);
    if (error) return std::unexpected("Failed to read download artifact: " + error.message());
    if (status.type() != fs::file_type::directory) {
      fs::remove(entries->path(), error);
      if (error) return std::unexpected("Failed to remove download artifact: " + error.message());
    }
    entries.increment(error);
    if (error) return std::unexpected("Failed to read download artifact: " + error.message());
  }
  remove_file_quietly(catalog_temp_path(catalog_path(dir)));
  return {};
}

// Ends the clear however its task ends, the task being dropped included.
class ClearingScope {
 public:
  explicit ClearingScope(DownloadRegistry& registry) : registry_(registry) {}
  ClearingScope(const ClearingScope&) = delete;
  ClearingScope& operator=(const ClearingScope&) = delete;
  ~ClearingScope() { registry_.end_clear(); }

 private:
  DownloadRegistry& registry_;
};

}  // namespace

awaitable<std::expected<DownloadCatalogEntry, std::string>> start_download_command(
    shell::App& app, StartDownloadRequest request) {
  DownloadNetwork network = program_download_network(app.runtime());
  co_return co_await start_download(app, std::move(request), std::move(network));
}

awaitable<std::expected<DownloadProbeResult, std::string>> probe_download_url(shell::App& app,
                                                                              std::string url) {
  DownloadNetwork network = program_download_network(app.runtime());
  co_return co_await probe_download(std::move(url), std::move(network));
}

std::expected<std::vector<DownloadCatalogEntry>, std::string> list_downloads(shell::App& app) {
  auto catalog = load_settled_catalog(app);
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  std::vector<DownloadCatalogEntry> entries;
  entries.reserve(catalog->size());
  for (auto& [id, entry] : *catalog) entries.push_back(std::move(entry));
  return entries;
}

std::expected<std::optional<DownloadCatalogEntry>, std::string> get_download(
    shell::App& app, const std::string& id) {
  auto catalog = load_settled_catalog(app);
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  auto found = catalog->find(id);
  if (found == catalog->end()) return std::nullopt;
  return std::move(found->second);
}

std::expected<void, std::string> cancel_download(shell::App& app, const std::string& id) {
  auto dir = downloads_dir(app);
  if (!dir) return std::unexpected(std::move(dir.error()));
  const fs::path path = catalog_path(*dir);
  std::optional<DownloadCatalogEntry> changed;
  {
    auto locked = download_registry(app).lock();
    if (locked.is_active(id)) {
      locked.request_cancel(id);
      return {};
    }
    auto catalog = load_catalog(path);
    if (!catalog) return std::unexpected(std::move(catalog.error()));
    // A record left "downloading" by a transfer that no longer runs (the program ended under it).
    if (auto found = catalog->find(id);
        found != catalog->end() && found->second.state == kStateDownloading) {
      found->second.state = std::string(kStateCanceled);
      found->second.updated_at = now_millis();
      found->second.error.reset();
      changed = found->second;
    }
    // Nothing changed, nothing written: a full disk must not refuse a cancel that does nothing.
    if (!changed) return {};
    if (auto saved = save_catalog(path, *catalog); !saved) {
      return std::unexpected(std::move(saved.error()));
    }
  }
  if (changed) emit_download_progress(app, *changed);
  return {};
}

std::expected<void, std::string> delete_download(shell::App& app, const std::string& id) {
  auto dir = downloads_dir(app);
  if (!dir) return std::unexpected(std::move(dir.error()));
  auto locked = download_registry(app).lock();
  if (locked.is_active(id)) return std::unexpected("Cannot delete active download: " + id);
  std::error_code error;
  const fs::path canonical_dir = fs::canonical(*dir, error);
  if (error) return std::unexpected("Failed to verify downloads dir: " + error.message());

  const fs::path path = catalog_path(*dir);
  auto catalog = load_catalog(path);
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  auto found = catalog->find(id);
  if (found == catalog->end()) return {};
  // The files go first: on a full disk they are what makes room for the catalog's new copy, and a
  // save that fails still leaves a record whose files are gone, which a second delete removes.
  // Only a plain name inside the folder itself: an edited catalog must not point a delete
  // anywhere else.
  if (is_bare_file_name(found->second.file_name)) {
    const fs::path file = canonical_dir / found->second.file_name;
    const fs::path parent = fs::canonical(file.parent_path(), error);
    if (!error && parent == canonical_dir) {
      remove_file_quietly(file);
      remove_file_quietly(part_path(file));
      remove_file_quietly(part_meta_path(file));
    }
  }
  (void)locked.take_unsaved(id);
  catalog->erase(found);
  return save_catalog(path, *catalog);
}

std::expected<std::string, std::string> prepare_download_playback(shell::App& app,
                                                                  const std::string& id) {
  auto dir = downloads_dir(app);
  if (!dir) return std::unexpected(std::move(dir.error()));
  auto catalog = load_catalog_locked(app);
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  auto found = catalog->find(id);
  if (found == catalog->end() || found->second.state != kStateReady || !found->second.local_path) {
    return std::unexpected("Download is not ready: " + id);
  }
  return stream_proxy::share_file(app, *found->second.local_path, *dir);
}

awaitable<std::expected<void, std::string>> clear_downloads(shell::App& app) {
  DownloadRegistry& registry = download_registry(app);
  if (auto begun = registry.begin_clear(); !begun) co_return begun;
  const ClearingScope clearing(registry);

  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  for (int waits = 0; registry.any_active(); ++waits) {
    if (waits == kClearWaits) {
      co_return std::unexpected(std::string("Timed out waiting for active downloads to stop"));
    }
    timer.expires_after(kClearWaitStep);
    co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  }

  auto dir = downloads_dir(app);
  if (!dir) co_return std::unexpected(std::move(dir.error()));
  // Under the registry lock like every other catalog write, so that a cancel or delete running
  // beside the clear cannot write the catalog back half-way through.
  std::expected<void, std::string> removed;
  {
    auto locked = registry.lock();
    removed = remove_download_artifacts(*dir);
  }
  co_return removed;
}

}  // namespace orvane::downloads

/*
 * Reconciles catalog records marked as downloading with the files on disk. `load_settled_catalog`
 * loads the catalog under the registry lock, hands it to `settle_stale_records` to be changed in
 * place, saves it if anything changed, and announces the changed records once the lock is
 * released. Records the save could not store go back to the registry, where the next settling
 * picks them up.
 */
#include "downloads/stale_records.hpp"

#include <system_error>

#include "common/utf8_lossy.hpp"
#include "downloads/download_files.hpp"
#include "downloads/download_transfer.hpp"

namespace orvane::downloads {

namespace fs = std::filesystem;

namespace {

// Asks `symlink_status`, which does not follow links, so a symlink counts as no file, like a
// directory or a failed query.
std::optional<std::uint64_t> regular_file_size(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return std::nullopt;
  const auto size = fs::file_size(path, error);
  if (error) return std::nullopt;
  return size;
}

}  // namespace

std::vector<DownloadCatalogEntry> settle_stale_records(Catalog& catalog, const fs::path& dir,
                                                       DownloadRegistry::Locked& locked) {
  std::vector<DownloadCatalogEntry> changed;
  for (auto& [id, entry] : catalog) {
    if (entry.state != kStateDownloading || locked.is_active(id)) continue;
    DownloadCatalogEntry settled = locked.take_unsaved(id).value_or(entry);
    // Only a plain name inside the folder: an edited catalog must not point anywhere else.
    const bool bare =
        !entry.file_name.empty() && fs::path(entry.file_name).filename() == entry.file_name;
    const fs::path output = dir / entry.file_name;
    const auto finished = bare ? regular_file_size(output) : std::nullopt;
    const auto part = bare ? regular_file_size(part_path(output)) : std::nullopt;
    // A leftover part file rules out "ready" even at full size. With a total of 1000, a 1000-byte
    // file alone is ready; beside a 400-byte part it is not, and 400 is recorded.
    if (finished && !part && entry.bytes_total == finished) {
      settled.state = std::string(kStateReady);
      settled.local_path = common::to_utf8_lossy(output.native());
      settled.error.reset();
      settled.bytes_downloaded = finished;
    } else {
      // A record from the registry may already have ended in another state; that state and its
      // error are kept.
      if (settled.state == kStateDownloading) {
        settled.state = std::string(kStateError);
        settled.error = std::string(kDownloadInterrupted);
      }
      settled.local_path.reset();
      settled.bytes_downloaded = part.value_or(0);
    }
    settled.updated_at = now_millis();
    entry = settled;
    changed.push_back(std::move(settled));
  }
  return changed;
}

std::expected<Catalog, std::string> load_settled_catalog(shell::App& app) {
  auto dir = downloads_dir(app);
  if (!dir) return std::unexpected(std::move(dir.error()));
  std::vector<DownloadCatalogEntry> changed;
  std::expected<Catalog, std::string> catalog;
  {
    // Held from load to save, so the activity checks and the written catalog belong to one locked
    // stretch.
    auto locked = download_registry(app).lock();
    const fs::path path = catalog_path(*dir);
    catalog = load_catalog(path);
    if (!catalog) return catalog;
    changed = settle_stale_records(*catalog, *dir, locked);
    if (!changed.empty()) {
      if (auto saved = save_catalog(path, *catalog); !saved) {
        // Kept for the next read, which tries again from the same files.
        for (const auto& entry : changed) {
          // Ready and interrupted records can be worked out again from the files; other outcomes
          // exist only here.
          if (entry.state != kStateReady && entry.error != kDownloadInterrupted) {
            locked.keep_unsaved(entry);
          }
        }
      }
    }
  }
  for (const auto& entry : changed) emit_download_progress(app, entry);
  return catalog;
}

void settle_downloads_at_start(shell::App& app) { (void)load_settled_catalog(app); }

}  // namespace orvane::downloads

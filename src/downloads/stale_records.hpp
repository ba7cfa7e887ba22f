#pragma once

// Records that say "downloading" while no transfer of theirs runs: left so by a program that
// ended under a transfer, or by a transfer whose last record the catalog could not take. They are
// put right from the files on disk whenever the catalog is read for the page.

#include <filesystem>
#include <vector>

#include "downloads/catalog_store.hpp"
#include "downloads/download_records.hpp"
#include "downloads/download_registry.hpp"

namespace orvane::downloads {

inline constexpr std::string_view kDownloadInterrupted = "Download interrupted";

// Each such record becomes the last record its transfer could not store, when the registry
// kept one; otherwise "ready" when the finished file is there whole, else "error" with "Download
// interrupted". Either way with the bytes the files hold. Answers the changed records.
std::vector<DownloadCatalogEntry> settle_stale_records(Catalog& catalog,
                                                       const std::filesystem::path& dir,
                                                       DownloadRegistry::Locked& locked);

// The catalog with its stale records settled, saved when that changed it; a failed save leaves
// the fix for the next read. The changed records are announced.
std::expected<Catalog, std::string> load_settled_catalog(shell::App& app);

// For the start of the program: no transfer runs yet, so every "downloading" record is stale.
void settle_downloads_at_start(shell::App& app);

}  // namespace orvane::downloads

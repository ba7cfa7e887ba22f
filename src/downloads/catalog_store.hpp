#pragma once

// The catalog file "catalog.json" in the downloads folder: every download's record by id. It is
// never cached; each operation reads it, changes it and writes it back under the registry lock.
// A write goes to "catalog.json.tmp", is synced and then renamed over the catalog, so a crash
// leaves either the old or the new catalog, and a read recovers from a write cut short.

#include <expected>
#include <filesystem>
#include <map>
#include <string>

#include "downloads/download_records.hpp"
#include "downloads/download_registry.hpp"
#include "shell_base/app.hpp"

namespace orvane::downloads {

// Ordered by the ids' bytes, as the file keeps them.
using Catalog = std::map<std::string, DownloadCatalogEntry>;

inline constexpr std::string_view kCatalogFileName = "catalog.json";

std::filesystem::path catalog_path(const std::filesystem::path& downloads_dir);
std::filesystem::path catalog_temp_path(const std::filesystem::path& catalog_path);

// "Failed to open {}: {}", "Failed to read {}: {}" or "Failed to parse {}: {}".
std::expected<Catalog, std::string> read_catalog_file(const std::filesystem::path& path);

// The caller holds the registry lock for these two.
std::expected<Catalog, std::string> load_catalog(const std::filesystem::path& catalog_path);
std::expected<void, std::string> save_catalog(const std::filesystem::path& catalog_path,
                                              const Catalog& catalog);

// These take the registry lock themselves.
std::expected<Catalog, std::string> load_catalog_locked(shell::App& app);
// Refuses an entry whose file name another id's record already has: "Download output already
// exists: {}".
std::expected<void, std::string> insert_catalog_entry(shell::App& app,
                                                      const DownloadCatalogEntry& entry);

}  // namespace orvane::downloads

/*
 * Stores the catalog as one JSON object keyed by id and switches versions by renaming a temporary
 * file over it. Saving encodes, writes, syncs and closes that file before the rename, so a failure
 * at any of those steps leaves the catalog itself as it was. Loading tries the catalog first and
 * the temporary file second. The functions given paths take no lock; those given the app find the
 * folder, lock the registry and then call them.
 */
#include "downloads/catalog_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "downloads/download_files.hpp"
#include "downloads/file_io.hpp"

namespace orvane::downloads {

namespace fs = std::filesystem;

namespace {

// A link is not followed, so a dangling one counts as present. Errors other than "not found" also
// count as present, which keeps an unreachable catalog from passing for an empty one.
bool path_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

std::expected<std::string, std::string> encode_catalog(const Catalog& catalog) {
  Json json = Json::object();
  for (const auto& [id, entry] : catalog) json[id] = entry;
  return indented_json(json);
}

// The rename is only durable once the folder's own entry list is on disk.
void sync_folder(const fs::path& folder) {
  auto directory = OwnedFile::open(folder, O_RDONLY | O_DIRECTORY);
  // The rename has already taken effect here, so a failed folder sync does not turn the save into
  // a failure.
  if (directory) (void)directory->sync();
}

}  // namespace

fs::path catalog_path(const fs::path& downloads_dir) { return downloads_dir / kCatalogFileName; }

// The temporary file stays in the catalog's own folder, so the rename does not normally cross file
// systems.
fs::path catalog_temp_path(const fs::path& catalog_path) {
  return catalog_path.parent_path() / (catalog_path.filename().native() + ".tmp");
}

std::expected<Catalog, std::string> read_catalog_file(const fs::path& path) {
  const std::string name = path.string();
  auto text = read_whole_file(path);
  if (!text) {
    return std::unexpected((text.error().opening ? "Failed to open " : "Failed to read ") + name +
                           ": " + text.error().reason);
  }
  auto json = common::parse_json(*text);
  if (!json) return std::unexpected("Failed to parse " + name + ": " + json.error());
  auto catalog = common::read_json<Catalog>(*json);
  if (!catalog) return std::unexpected("Failed to parse " + name + ": " + catalog.error());
  return catalog;
}

std::expected<Catalog, std::string> load_catalog(const fs::path& catalog_path) {
  const fs::path temp_path = catalog_temp_path(catalog_path);
  auto catalog = read_catalog_file(catalog_path);
  // A readable catalog wins even over a complete temporary file, which is then dropped.
  if (catalog) {
    remove_file_quietly(temp_path);
    return catalog;
  }
  auto recovered = read_catalog_file(temp_path);
  if (recovered) {
    std::error_code error;
    fs::rename(temp_path, catalog_path, error);
    // The recovered entries are withheld when the rename fails: a later save would truncate the
    // temporary file, which is the only readable copy.
    if (error) {
      return std::unexpected("Failed to recover " + catalog_path.string() + " from " +
                             temp_path.string() + ": " + error.message());
    }
    return recovered;
  }
  // Only the absence of both files means an empty catalog; one damaged file is an error, so that
  // the next save does not overwrite what is left of it.
  if (!path_exists(catalog_path) && !path_exists(temp_path)) return Catalog{};
  return std::unexpected("Download catalog recovery failed; " + catalog.error() + "; " +
                         recovered.error());
}

std::expected<void, std::string> save_catalog(const fs::path& catalog_path,
                                              const Catalog& catalog) {
  auto text = encode_catalog(catalog);
  if (!text) return std::unexpected("Failed to encode download catalog: " + text.error());
  const fs::path temp_path = catalog_temp_path(catalog_path);
  auto file = OwnedFile::open(temp_path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file) return std::unexpected("Failed to open temporary download catalog: " + file.error());
  if (auto written = file->write_all(*text); !written) {
    return std::unexpected("Failed to write temporary download catalog: " + written.error());
  }
  if (auto synced = file->sync(); !synced) {
    return std::unexpected("Failed to sync temporary download catalog: " + synced.error());
  }
  // Some file systems report a failed write only at close, so this must succeed before the rename.
  if (auto closed = file->close(); !closed) {
    return std::unexpected("Failed to write temporary download catalog: " + closed.error());
  }
  std::error_code error;
  fs::rename(temp_path, catalog_path, error);
  if (error) return std::unexpected("Failed to replace download catalog: " + error.message());
  sync_folder(catalog_path.parent_path());
  return {};
}

std::expected<Catalog, std::string> load_catalog_locked(shell::App& app) {
  auto dir = downloads_dir(app);
  if (!dir) return std::unexpected(std::move(dir.error()));
  // Held until the return, because loading may itself rename or remove files.
  auto locked = download_registry(app).lock();
  return load_catalog(catalog_path(*dir));
}

std::expected<void, std::string> insert_catalog_entry(shell::App& app,
                                                      const DownloadCatalogEntry& entry) {
  auto dir = downloads_dir(app);
  if (!dir) return std::unexpected(std::move(dir.error()));
  const fs::path path = catalog_path(*dir);
  auto locked = download_registry(app).lock();
  auto catalog = load_catalog(path);
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  // The entry's own id is passed over, so saving "a" again with the same file name replaces its
  // record.
  for (const auto& [id, stored] : *catalog) {
    if (id != entry.id && stored.file_name == entry.file_name) {
      return std::unexpected("Download output already exists: " + entry.file_name);
    }
  }
  (*catalog)[entry.id] = entry;
  return save_catalog(path, *catalog);
}

}  // namespace orvane::downloads

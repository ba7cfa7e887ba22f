/*
 * Works out where a download's files lie, tests the disk for room and stores the metadata of an
 * unfinished download. output_path builds on downloads_dir, so asking for a path also creates the
 * folder, and the part and metadata paths are derived from the finished file's path. Failures to
 * write or to find room come back as text, while unusable metadata reads as absent.
 */
#include "downloads/download_files.hpp"

#include <fcntl.h>

#include <system_error>

#include "downloads/file_io.hpp"
#include "downloads/output_name.hpp"

namespace orvane::downloads {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> downloads_dir(const shell::App& app) {
  const auto& data = app.folders().data;
  if (!data) return std::unexpected("Failed to resolve app data dir: " + data.error());
  fs::path dir = *data / "downloads";
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return std::unexpected("Failed to create downloads dir: " + error.message());
  return dir;
}

std::expected<fs::path, std::string> output_path(const shell::App& app,
                                                 const StartDownloadRequest& request) {
  auto dir = downloads_dir(app);
  if (!dir) return dir;
  return *dir / output_file_name(request);
}

namespace {

constexpr std::uint64_t kMegabyte = 1'000'000;

}  // namespace

std::expected<void, std::string> check_free_space(const fs::path& folder, std::uint64_t needed) {
  std::error_code error;
  const fs::space_info space = fs::space(folder, error);
  if (error) return {};
  // The first comparison keeps the unsigned subtraction from wrapping. With 150,000,000 bytes
  // available, 100,000,000 needed leaves 50,000,000, less than the reserve of 67,108,864, and is
  // refused.
  if (space.available >= needed && space.available - needed >= kFreeSpaceReserve) return {};
  return std::unexpected("Not enough disk space for this download: it needs " +
                         std::to_string((needed + kMegabyte - 1) / kMegabyte) + " MB and " +
                         std::to_string(space.available / kMegabyte) + " MB are free");
}

// The suffix is appended, not swapped for the extension: "a.mp4" gives "a.mp4.part", distinct from
// the part file of "a.webm".
fs::path part_path(const fs::path& output_path) { return fs::path(output_path.native() + ".part"); }

fs::path part_meta_path(const fs::path& output_path) {
  return fs::path(output_path.native() + ".meta.json");
}

std::optional<PartMeta> read_part_meta(const fs::path& output_path) {
  auto text = read_whole_file(part_meta_path(output_path));
  if (!text) return std::nullopt;
  auto json = common::parse_json(*text);
  if (!json) return std::nullopt;
  auto meta = common::read_json<PartMeta>(*json);
  if (!meta) return std::nullopt;
  return *meta;
}

std::expected<void, std::string> write_part_meta(const fs::path& output_path,
                                                 const PartMeta& meta) {
  // Encoded before the file is opened, because O_TRUNC empties the old metadata at once.
  auto text = indented_json(Json(meta));
  if (!text) return std::unexpected("Failed to encode part metadata: " + text.error());
  auto file = OwnedFile::open(part_meta_path(output_path), O_WRONLY | O_CREAT | O_TRUNC);
  if (!file) return std::unexpected("Failed to write part metadata: " + file.error());
  if (auto written = file->write_all(*text); !written) {
    return std::unexpected("Failed to write part metadata: " + written.error());
  }
  // Closing can report a write error that the writes themselves did not.
  if (auto closed = file->close(); !closed) {
    return std::unexpected("Failed to write part metadata: " + closed.error());
  }
  return {};
}

}  // namespace orvane::downloads

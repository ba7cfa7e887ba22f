#pragma once

// Where downloads live: the downloads folder of the application data folder, the finished file
// of a request, and the part file and part metadata beside it while it is incomplete.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "downloads/download_records.hpp"
#include "shell_base/app.hpp"

namespace orvane::downloads {

// "downloads" in the application data folder, created with its parents on every call.
std::expected<std::filesystem::path, std::string> downloads_dir(const shell::App& app);

std::expected<std::filesystem::path, std::string> output_path(const shell::App& app,
                                                              const StartDownloadRequest& request);

std::filesystem::path part_path(const std::filesystem::path& output_path);
std::filesystem::path part_meta_path(const std::filesystem::path& output_path);

// Room left on the folder's disk beyond what is needed, for the catalog and the web view's
// storage, which usually live on the same disk.
inline constexpr std::uint64_t kFreeSpaceReserve = 64ull << 20;

// Whether `needed` more bytes fit in the folder's disk with the reserve to spare: "Not enough
// disk space for this download: it needs {} MB and {} MB are free". A disk whose free space
// cannot be read is let through; the writes then tell.
std::expected<void, std::string> check_free_space(const std::filesystem::path& folder,
                                                  std::uint64_t needed);

// Nothing when the file is missing, unreadable or not a valid record.
std::optional<PartMeta> read_part_meta(const std::filesystem::path& output_path);

// Overwrites the metadata file in place; it only decides whether a later start may resume.
std::expected<void, std::string> write_part_meta(const std::filesystem::path& output_path,
                                                 const PartMeta& meta);

}  // namespace orvane::downloads

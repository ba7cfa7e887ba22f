#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// Percent-decodes a URL path; a malformed escape is refused rather than passed through.
std::optional<std::string> percent_decode_path(std::string_view path);

// Why a path was not taken as a file inside a folder.
enum class FileInFolderRefusal { kFolderUnresolved, kFileUnresolved, kOutside };

// The canonical path of `file` when it names a regular file inside the canonical `folder` (the
// folder itself is not inside). Symbolic links are resolved before the folder is matched, so
// neither ".." nor a link can lead out.
std::expected<std::filesystem::path, FileInFolderRefusal> canonical_file_in_folder(
    const std::filesystem::path& file, const std::filesystem::path& folder);

// Maps the path of an asset-protocol URL ("/home/u/.local/share/.../downloads/a.mp4",
// percent-encoded) to the canonical path of a regular file inside the downloads folder, as
// canonical_file_in_folder judges it.
std::expected<std::filesystem::path, std::string> resolve_asset_path(
    std::string_view url_path, const std::filesystem::path& downloads_folder);

// One satisfiable byte range of a file, both ends inclusive.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// Reads a "Range: bytes=..." header against a file size. Only single ranges are answered; a
// header that is absent, malformed or multi-range gives nullopt (serve the whole file), an
// unsatisfiable one gives an error (answer 416).
std::expected<std::optional<ByteRange>, std::string> parse_byte_range(std::string_view header,
                                                                      std::uint64_t size);

}  // namespace orvane::platform

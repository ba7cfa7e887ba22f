#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace orvane::shell::updater {

// What one package may unpack to at most.
struct UnpackLimits {
  std::uint64_t entries;
  std::uint64_t bytes;  // the files' contents added up
};

// Unpacks a gzip-compressed tar archive of an install folder (entries relative to the folder,
// "./" prefixes allowed), read from the open file from its start, into `destination`, which must
// be an empty folder. Only folders, regular files, and links that stay inside `destination` are
// written; a link's target is followed through the links the archive wrote before it, and a ".."
// in it may only leave a folder the archive has made. An absolute path, a ".." component, a
// path beneath a symbolic link of the archive, a repeated path, a link leading outside, any other
// kind of entry, or more entries or bytes than the limits refuses the whole archive. Permission
// bits are kept without set-id and sticky bits. On failure `destination` holds whatever was
// written so far; the caller discards it.
std::expected<void, std::string> unpack_package(int archive_file,
                                                const std::filesystem::path& destination,
                                                UnpackLimits limits);

}  // namespace orvane::shell::updater

#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace orvane::shell::updater {

// Unpacks a gzip-compressed tar archive of an install folder (entries relative to the folder,
// "./" prefixes allowed) into `destination`, which must be an empty folder. Only folders,
// regular files, and links that stay inside `destination` are written; an absolute path, a ".."
// component, a path beneath a symbolic link of the archive, a repeated path, a link leading
// outside, or any other kind of entry refuses the whole archive. Permission bits are kept
// without set-id and sticky bits. On failure `destination` holds whatever was written so far;
// the caller discards it.
std::expected<void, std::string> unpack_package(std::span<const std::uint8_t> archive,
                                                const std::filesystem::path& destination);

}  // namespace orvane::shell::updater

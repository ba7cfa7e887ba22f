#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::common {

// Replaces the file at `path` with `bytes` so that after a crash or power loss the file holds
// either the old or the new content, never a torn mix: the bytes go to a fresh temporary file in
// the same folder, which is synced, renamed over `path`, and then the folder itself is synced so
// the rename is on disk too. The folder must exist. The error is a plain text naming the step and
// the system's reason.
std::expected<void, std::string> write_file_durably(const std::filesystem::path& path,
                                                    std::string_view bytes);

}  // namespace orvane::common

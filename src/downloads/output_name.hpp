#pragma once

#include <string>
#include <string_view>

#include "downloads/download_records.hpp"

namespace orvane::downloads {

// One part of a file name made safe: trimmed of white space ("download" when nothing is left),
// every character outside ASCII letters, digits, "-", "." and "_" turned into one "_", outer "_"
// trimmed, at most 120 characters.
std::string sanitize_file_name_part(std::string_view text);

// The finished file's name: "{id}-{file name}" when the cleaned file name has an extension dot,
// else "{id}.mp4".
std::string output_file_name(const StartDownloadRequest& request);

}  // namespace orvane::downloads

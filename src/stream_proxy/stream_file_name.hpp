#pragma once

#include <string>
#include <string_view>

namespace orvane::stream_proxy {

// The last segment of a local stream URL, made from the caller's file name: "stream." and a short
// alphanumeric extension in lower case (so the player can guess the container), or "stream.bin".
std::string stream_file_name(std::string_view name);

}  // namespace orvane::stream_proxy

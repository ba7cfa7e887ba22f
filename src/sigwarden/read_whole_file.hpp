#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace orvane::sigwarden {

// The file's bytes, or the operating system's error as `describe_os_error` writes it.
std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const char* path);

}  // namespace orvane::sigwarden

#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace orvane::platform_services {

struct Sha256FileError {
  enum class Step { kOpen, kRead };
  Step step;
  std::string message;
};

// The SHA-256 of the file as 64 lower-case hexadecimal digits, read from the start in blocks of
// 65,536 bytes through one buffer.
std::expected<std::string, Sha256FileError> sha256_file_hex(const std::filesystem::path& path);

}  // namespace orvane::platform_services

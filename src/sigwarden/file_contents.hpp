#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvane::sigwarden {

// A whole file in memory. A regular file is mapped and its pages loaded before the first byte is
// used, so a large update is neither copied nor held twice; anything else is read into a buffer.
class FileContents {
 public:
  std::span<const std::uint8_t> bytes() const;

 private:
  friend std::expected<FileContents, std::string> load_file(const char* path);
  struct Mapping;
  std::shared_ptr<const Mapping> mapping_;  // none when the file was read into `buffer_`
  std::vector<std::uint8_t> buffer_;
};

// The file's contents, or the operating system's error as `describe_os_error` writes it.
std::expected<FileContents, std::string> load_file(const char* path);

// A mapped file that shrinks, or whose pages cannot be read, while it is checked would end the
// program by SIGBUS; this makes that a failure like any other: the error line and status 1.
void report_mapped_file_faults();

}  // namespace orvane::sigwarden

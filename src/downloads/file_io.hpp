#pragma once

// The few file operations the downloads need with the system's own error texts: a descriptor
// that closes itself, writes that finish or fail, a flush to stable storage, whole-file reads.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::downloads {

// The system's text for an error number ("No such file or directory").
std::string os_error_text(int error_number);

class OwnedFile {
 public:
  // Opens with open(2) flags; the error is the system's text.
  static std::expected<OwnedFile, std::string> open(const std::filesystem::path& path, int flags);

  OwnedFile(OwnedFile&& other) noexcept;
  OwnedFile& operator=(OwnedFile&& other) noexcept;
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  ~OwnedFile();

  // Writes every byte, repeating interrupted writes; a write that takes nothing fails.
  std::expected<void, std::string> write_all(std::string_view bytes);
  std::expected<std::string, std::string> read_to_end();
  std::expected<void, std::string> sync();
  // The data and the metadata needed to read it back, without the times.
  std::expected<void, std::string> sync_data();
  // Starts writing the range's dirty pages to the disk without waiting for them, and waits for
  // the pages of a range started earlier. Failures are left for sync to report.
  void start_writeback(std::uint64_t offset, std::uint64_t length);
  void wait_writeback(std::uint64_t offset, std::uint64_t length);
  std::expected<void, std::string> close();
  int fd() const { return fd_; }

 private:
  explicit OwnedFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

struct FileReadError {
  bool opening;  // false: opened, then reading failed
  std::string reason;
};

std::expected<std::string, FileReadError> read_whole_file(const std::filesystem::path& path);

// Unlinks a file; a missing file, a folder or any other failure is ignored.
void remove_file_quietly(const std::filesystem::path& path);

}  // namespace orvane::downloads

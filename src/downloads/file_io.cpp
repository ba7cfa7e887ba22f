/*
 * Wraps POSIX descriptors so that failed calls come back as the system's error text. An OwnedFile
 * holds one descriptor, or -1 for none; moving from it or closing it leaves -1 behind, so no
 * descriptor is closed twice. read_whole_file combines open and read_to_end and tells the caller
 * which of the two failed.
 */
#include "downloads/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace orvane::downloads {

std::string os_error_text(int error_number) { return std::strerror(error_number); }

std::expected<OwnedFile, std::string> OwnedFile::open(const std::filesystem::path& path,
                                                      int flags) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor from leaking into programs started later. The mode matters
    // only when the flags create a file, and the umask narrows it.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  return OwnedFile(fd);
}

OwnedFile::OwnedFile(OwnedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OwnedFile& OwnedFile::operator=(OwnedFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far would leak if it were not closed before being overwritten.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OwnedFile::~OwnedFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> OwnedFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    // Without this a write that takes nothing would repeat forever.
    if (written == 0) return std::unexpected(std::string("failed to write whole buffer"));
    // A write may take only part: 4096 of 10000 bytes leaves 5904 for the next round.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::string> OwnedFile::sync() {
  if (::fsync(fd_) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

std::expected<void, std::string> OwnedFile::sync_data() {
  if (::fdatasync(fd_) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

// To sync_file_range a length of 0 means up to the end of the file.
void OwnedFile::start_writeback(std::uint64_t offset, std::uint64_t length) {
  (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
}

void OwnedFile::wait_writeback(std::uint64_t offset, std::uint64_t length) {
  (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WAIT_BEFORE);
}

std::expected<void, std::string> OwnedFile::close() {
  // Cleared first so the destructor cannot close the number again after another open has reused
  // it. EINTR counts as closed, because Linux has released the descriptor by then.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(os_error_text(errno));
  return {};
}

std::expected<std::string, std::string> OwnedFile::read_to_end() {
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

std::expected<std::string, FileReadError> read_whole_file(const std::filesystem::path& path) {
  auto file = OwnedFile::open(path, O_RDONLY);
  if (!file) return std::unexpected(FileReadError{true, std::move(file.error())});
  auto text = file->read_to_end();
  if (!text) return std::unexpected(FileReadError{false, std::move(text.error())});
  return std::move(*text);
}

void remove_file_quietly(const std::filesystem::path& path) { (void)::unlink(path.c_str()); }

}  // namespace orvane::downloads

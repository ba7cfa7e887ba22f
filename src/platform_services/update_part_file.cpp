/*
 * Writes a download to a file that it owns for as long as fd_ is not negative. Moving from the
 * object or committing it sets fd_ to -1, which tells the destructor to leave the file alone. To
 * have the contents on disk before the final name appears, call write, then sync, then commit; a
 * failed step returns the system's error text.
 */
#include "platform_services/update_part_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace orvane::platform_services {
namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

}  // namespace

std::expected<UpdatePartFile, std::string> UpdatePartFile::create(std::filesystem::path path) {
  // With O_EXCL an existing file or symbolic link of that name is an error, so nothing already
  // there is overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(errno_text(errno));
  return UpdatePartFile(std::move(path), fd);
}

UpdatePartFile::UpdatePartFile(UpdatePartFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

UpdatePartFile::~UpdatePartFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  // A failure to delete is ignored: the next download uses a fresh name anyway.
  ::unlink(path_.c_str());
}

std::expected<void, std::string> UpdatePartFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected(errno_text(errno));
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::string> UpdatePartFile::sync() {
  if (::fsync(fd_) != 0) return std::unexpected(errno_text(errno));
  return {};
}

std::expected<void, std::string> UpdatePartFile::commit(const std::filesystem::path& final_path) {
  // On failure fd_ stays open, so the destructor still deletes the part file.
  if (::rename(path_.c_str(), final_path.c_str()) != 0) return std::unexpected(errno_text(errno));
  ::close(std::exchange(fd_, -1));
  return {};
}

}  // namespace orvane::platform_services

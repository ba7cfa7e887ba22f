#include "common/durable_file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/uuid.hpp"

namespace orvane::common {

namespace {

std::string failure(std::string_view step, const std::filesystem::path& path) {
  return std::string(step) + " " + path.string() + ": " + std::strerror(errno);
}

// Closes the descriptor it holds; `release` hands it back for a checked close.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::expected<void, std::string> write_all(int fd, std::string_view bytes,
                                           const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(failure("cannot write", path));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::string> write_synced(const std::filesystem::path& temporary,
                                              std::string_view bytes) {
  Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (file.get() < 0) return std::unexpected(failure("cannot create", temporary));
  if (auto written = write_all(file.get(), bytes, temporary); !written) return written;
  if (::fsync(file.get()) != 0) return std::unexpected(failure("cannot sync", temporary));
  if (::close(file.release()) != 0) return std::unexpected(failure("cannot close", temporary));
  return {};
}

}  // namespace

std::expected<void, std::string> write_file_durably(const std::filesystem::path& path,
                                                    std::string_view bytes) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // A hidden name of our own in the same folder: the rename must not cross file systems, and a
  // left-over from a crash never looks like the real file.
  const std::filesystem::path temporary =
      folder / ("." + path.filename().string() + ".tmp-" + uuid_v4());
  if (auto written = write_synced(temporary, bytes); !written) {
    ::unlink(temporary.c_str());
    return written;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    auto error = failure("cannot replace", path);
    ::unlink(temporary.c_str());
    return std::unexpected(std::move(error));
  }
  Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) return std::unexpected(failure("cannot open", folder));
  if (::fsync(directory.get()) != 0) return std::unexpected(failure("cannot sync", folder));
  return {};
}

}  // namespace orvane::common

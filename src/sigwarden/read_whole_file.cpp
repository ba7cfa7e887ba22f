#include "sigwarden/read_whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sigwarden/os_error.hpp"

namespace orvane::sigwarden {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const char* path) {
  const FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(describe_os_error(errno));

  // The size is only a first guess: the file may change while it is read, so reading goes on
  // until the end of the file whatever its size said.
  struct stat status {};
  std::size_t capacity = ::fstat(file.get(), &status) == 0 && status.st_size > 0
                             ? static_cast<std::size_t>(status.st_size) + 1
                             : 8192;
  std::vector<std::uint8_t> bytes(capacity);
  std::size_t size = 0;
  while (true) {
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(file.get(), bytes.data() + size, bytes.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(describe_os_error(errno));
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace orvane::sigwarden

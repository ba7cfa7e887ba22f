#pragma once

#include <unistd.h>

namespace orvane::common {

// Owns an open file descriptor and closes it when it goes; a negative one (a failed open) is
// held as it is, so the caller can test it and read errno.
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

}  // namespace orvane::common

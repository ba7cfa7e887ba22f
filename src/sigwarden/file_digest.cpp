#include "sigwarden/file_digest.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <span>
#include <vector>

#include "common/file_descriptor.hpp"
#include "sigwarden/os_error.hpp"

namespace orvane::sigwarden {
namespace {

constexpr std::size_t kWindow = 16 << 20;
constexpr std::size_t kReadBlock = 64 << 10;
constexpr std::size_t kPipeSize = 1 << 20;

// Hashes a mapped file window by window. A window is asked for before it is hashed and dropped
// from the process after, so the resident part of the file stays about two windows.
minisign::Digest digest_mapping(const std::uint8_t* bytes, std::size_t size) {
  minisign::PrehashDigest digest;
  ::madvise(const_cast<std::uint8_t*>(bytes), size, MADV_SEQUENTIAL);
  for (std::size_t offset = 0; offset < size; offset += kWindow) {
    const std::size_t length = std::min(kWindow, size - offset);
    auto* window = const_cast<std::uint8_t*>(bytes + offset);
    if (offset + length < size) {
      ::madvise(window + length, std::min(kWindow, size - offset - length), MADV_WILLNEED);
    }
    digest.update({window, length});
    ::madvise(window, length, MADV_DONTNEED);
  }
  return digest.finish();
}

std::expected<minisign::Digest, std::string> digest_stream(int fd) {
  minisign::PrehashDigest digest;
  std::vector<std::uint8_t> block(kReadBlock);
  while (true) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(describe_os_error(errno));
    }
    if (got == 0) return digest.finish();
    digest.update({block.data(), static_cast<std::size_t>(got)});
  }
}

}  // namespace

std::expected<minisign::Digest, std::string> digest_file(const char* path) {
  const common::FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(describe_os_error(errno));

  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return std::unexpected(describe_os_error(errno));

  const auto size = static_cast<std::size_t>(status.st_size);
  if (S_ISREG(status.st_mode) && size > 0) {
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (address != MAP_FAILED) {
      const auto digest = digest_mapping(static_cast<const std::uint8_t*>(address), size);
      ::munmap(address, size);
      return digest;
    }
  }
  // Files that cannot be mapped, and those whose size says nothing (pipes, devices, files of
  // the proc file system), are read until their end.
  if (S_ISFIFO(status.st_mode)) {
    // A pipe holds 64 KiB by default: its writer and this reader would wake each other for every
    // 64 KiB. A larger pipe lets both run in longer stretches; where the system refuses, the
    // default serves.
    ::fcntl(file.get(), F_SETPIPE_SZ, static_cast<int>(kPipeSize));
  } else {
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  return digest_stream(file.get());
}

}  // namespace orvane::sigwarden

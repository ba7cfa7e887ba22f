/*
 * Loads a whole file for reading, by a private mapping where that works and into a growing buffer
 * otherwise. load_file chooses between the two, and bytes() gives the same view of either. A
 * mapping can fault long after it was made, so a SIGBUS handler turns such a fault into an error
 * line and exit status 1.
 */
#include "sigwarden/file_contents.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/file_descriptor.hpp"
#include "sigwarden/os_error.hpp"

namespace orvane::sigwarden {
namespace {

using common::FileDescriptor;

std::expected<std::vector<std::uint8_t>, std::string> read_to_end(int fd, std::size_t size_hint) {
  // A small first block keeps a pipe from being read one doubling at a time from a single byte.
  std::vector<std::uint8_t> bytes(std::max<std::size_t>(size_hint + 1, 64 << 10));
  std::size_t size = 0;
  while (true) {
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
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

// Carries the "Error: " prefix and the line break itself, because the handler ends the process
// without going back through main.
constexpr char kMappedFileFault[] =
    "Error: UnexpectedEof { message: \"file shrank or failed while it was read\" }\n";

// Returning would repeat the access that faulted, so the handler has to end the process.
void on_mapped_file_fault(int) {
  // Only async-signal-safe calls here.
  [[maybe_unused]] const ssize_t ignored =
      ::write(2, kMappedFileFault, sizeof kMappedFileFault - 1);
  ::_exit(1);
}

}  // namespace

struct FileContents::Mapping {
  Mapping(void* address, std::size_t length) : address(address), length(length) {}
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() { ::munmap(address, length); }

  void* address;
  std::size_t length;
};

std::span<const std::uint8_t> FileContents::bytes() const {
  // The span points into this object's storage and must not outlive it; an empty file gives an
  // empty span.
  if (mapping_) return {static_cast<const std::uint8_t*>(mapping_->address), mapping_->length};
  return buffer_;
}

std::expected<FileContents, std::string> load_file(const char* path) {
  const FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(describe_os_error(errno));

  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return std::unexpected(describe_os_error(errno));

  FileContents contents;
  const auto size = static_cast<std::size_t>(status.st_size);
  if (S_ISREG(status.st_mode) && size > 0) {
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
    if (address != MAP_FAILED) {
      // The mapping stays valid after the descriptor closes on return. Copies of the contents
      // share it, and the last one unmaps it.
      contents.mapping_ = std::make_shared<const FileContents::Mapping>(address, size);
      return contents;
    }
  }

  // Files that cannot be mapped, and those whose size says nothing (pipes, devices, files of
  // the proc file system), are read until their end.
  auto buffer = read_to_end(file.get(), S_ISREG(status.st_mode) ? size : 0);
  if (!buffer) return std::unexpected(buffer.error());
  contents.buffer_ = std::move(*buffer);
  return contents;
}

void report_mapped_file_faults() {
  struct sigaction action {};
  action.sa_handler = on_mapped_file_fault;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, nullptr);
}

}  // namespace orvane::sigwarden

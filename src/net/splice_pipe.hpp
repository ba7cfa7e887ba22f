#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace orvane::net {

// A non-blocking pipe that bytes pass through on their way from one socket to another with
// splice(2), so that they never enter the process's own memory.
class SplicePipe {
 public:
  static std::expected<SplicePipe, std::string> open();

  SplicePipe(SplicePipe&& other) noexcept;
  SplicePipe& operator=(SplicePipe&& other) noexcept;
  SplicePipe(const SplicePipe&) = delete;
  SplicePipe& operator=(const SplicePipe&) = delete;
  ~SplicePipe();

  // Moves up to `most` bytes from a socket into the pipe: as splice(2) answers.
  long fill_from(int socket, std::size_t most) const;
  // Moves up to `most` bytes from the pipe into a socket: as splice(2) answers. A peer that has
  // gone yields EPIPE and never the signal, which would end the process.
  long drain_into(int socket, std::size_t most) const;

  int read_end() const { return read_end_; }
  int write_end() const { return write_end_; }
  // What the pipe holds at most; each move through it is no larger.
  std::size_t capacity() const { return capacity_; }

 private:
  SplicePipe(int read_end, int write_end, std::size_t capacity)
      : read_end_(read_end), write_end_(write_end), capacity_(capacity) {}
  void close();

  int read_end_ = -1;
  int write_end_ = -1;
  std::size_t capacity_ = 0;
};

}  // namespace orvane::net

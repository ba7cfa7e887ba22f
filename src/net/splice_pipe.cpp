#include "net/splice_pipe.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace orvane::net {

namespace {

// Larger moves cost fewer system calls; the system may refuse it to a user with many pipes, and
// the pipe then keeps the size it has.
constexpr int kWantedCapacity = 1024 * 1024;

}  // namespace

std::expected<SplicePipe, std::string> SplicePipe::open() {
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
    return std::unexpected(std::string("cannot open a pipe: ") + std::strerror(errno));
  }
  (void)::fcntl(ends[1], F_SETPIPE_SZ, kWantedCapacity);
  const int capacity = ::fcntl(ends[1], F_GETPIPE_SZ);
  return SplicePipe(ends[0], ends[1], capacity > 0 ? static_cast<std::size_t>(capacity) : 4096);
}

long SplicePipe::fill_from(int socket, std::size_t most) const {
  return ::splice(socket, nullptr, write_end_, nullptr, most, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
}

long SplicePipe::drain_into(int socket, std::size_t most) const {
  // splice(2) has no MSG_NOSIGNAL: the signal is held back on this thread for the call, and one
  // that it raised is taken before it is let through again. The call moves the pipe's pieces
  // one after another, so a client that leaves midway raises the signal on a later piece while
  // the call still answers the bytes of the earlier ones: anything short of all may carry one.
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  const long moved =
      ::splice(read_end_, nullptr, socket, nullptr, most, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
  const int error = errno;
  const bool short_of_all = moved < 0 ? error == EPIPE : static_cast<std::size_t>(moved) < most;
  if (short_of_all && !sigismember(&before, SIGPIPE)) {
    const timespec now{};
    sigtimedwait(&pipe_signal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return moved;
}

SplicePipe::SplicePipe(SplicePipe&& other) noexcept
    : read_end_(std::exchange(other.read_end_, -1)),
      write_end_(std::exchange(other.write_end_, -1)),
      capacity_(other.capacity_) {}

SplicePipe& SplicePipe::operator=(SplicePipe&& other) noexcept {
  if (this != &other) {
    close();
    read_end_ = std::exchange(other.read_end_, -1);
    write_end_ = std::exchange(other.write_end_, -1);
    capacity_ = other.capacity_;
  }
  return *this;
}

SplicePipe::~SplicePipe() { close(); }

void SplicePipe::close() {
  if (read_end_ >= 0) ::close(read_end_);
  if (write_end_ >= 0) ::close(write_end_);
  read_end_ = write_end_ = -1;
}

}  // namespace orvane::net

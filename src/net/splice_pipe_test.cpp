#include "net/splice_pipe.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace orvane::net {
namespace {

// A connected pair of TCP sockets on 127.0.0.1, closed on the way out.
struct LoopbackPair {
  int sender = -1;
  int receiver = -1;

  LoopbackPair() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener, 1), 0);
    EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    receiver = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    ::fcntl(sender, F_SETFL, ::fcntl(sender, F_GETFL) | O_NONBLOCK);
  }
  ~LoopbackPair() {
    if (sender >= 0) ::close(sender);
    if (receiver >= 0) ::close(receiver);
  }
};

// Keeps the pipe full and passes it on until the socket refuses; answers that refusal's errno.
int drain_until_refused(const SplicePipe& pipe, int socket) {
  const std::string block(64 * 1024, 'x');
  for (;;) {
    while (::write(pipe.write_end(), block.data(), block.size()) > 0) {
    }
    int held = 0;
    EXPECT_EQ(::ioctl(pipe.read_end(), FIONREAD, &held), 0);
    const long moved = pipe.drain_into(socket, static_cast<std::size_t>(held));
    if (moved > 0) continue;
    if (moved < 0 && errno != EAGAIN) return errno;
    pollfd writable{socket, POLLOUT, 0};
    ::poll(&writable, 1, -1);
  }
}

// A reader that leaves while a move is under way: the kernel may then raise the signal after
// part of the pipe went out, and the move answers those bytes rather than the failure. The
// signal must still never reach the process, whose default for it is to end.
TEST(SplicePipe, APeerThatLeavesMidMoveYieldsAFailureAndNeverTheSignal) {
  struct sigaction before {};
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  ASSERT_EQ(::sigaction(SIGPIPE, &by_default, &before), 0);
  for (int round = 0; round < 200; ++round) {
    auto pipe = SplicePipe::open();
    ASSERT_TRUE(pipe) << pipe.error();
    LoopbackPair pair;
    std::thread reader([&pair, round] {
      std::string into(64 * 1024, '\0');
      std::size_t wanted = into.size() * static_cast<std::size_t>(1 + round % 16);
      for (std::size_t read = 0; read < wanted;) {
        const ssize_t got = ::recv(pair.receiver, into.data(), into.size(), 0);
        if (got <= 0) break;
        read += static_cast<std::size_t>(got);
      }
      // Unread bytes are left behind, so the close resets the connection.
      ::close(pair.receiver);
      pair.receiver = -1;
    });
    const int refused = drain_until_refused(*pipe, pair.sender);
    reader.join();
    EXPECT_TRUE(refused == EPIPE || refused == ECONNRESET) << round << ": " << refused;
  }
  ::sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
}  // namespace orvane::net

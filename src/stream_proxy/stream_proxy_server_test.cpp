#include "stream_proxy/stream_proxy_server.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "stream_proxy/stream_proxy_test_support.hpp"

namespace orvane::stream_proxy {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

// Takes every descriptor the process may still open, under a lowered limit, until destroyed.
class DescriptorsExhausted {
 public:
  DescriptorsExhausted() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 4096);
    setrlimit(RLIMIT_NOFILE, &lowered);
    for (;;) {
      const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        exhausted_ = errno == EMFILE;
        break;
      }
      taken_.push_back(fd);
    }
  }
  ~DescriptorsExhausted() {
    for (int fd : taken_) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved_);
  }
  bool exhausted() const { return exhausted_; }

 private:
  rlimit saved_{};
  std::vector<int> taken_;
  bool exhausted_ = false;
};

TEST(StreamProxyServer, KeepsAcceptingAfterRunningOutOfDescriptors) {
  testing::ProxyApp proxy;
  const auto url = proxy.prepare("http://media.test/a.ts", "a.ts");
  ASSERT_TRUE(url) << url.error();
  const auto server = testing::split_local_url(*url).endpoint;

  asio::io_context io;
  tcp::socket client(io);
  // Opened beforehand: connecting takes no new descriptor, accepting it on the server would.
  client.open(tcp::v4());
  timeval five_seconds{5, 0};
  setsockopt(client.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &five_seconds, sizeof five_seconds);
  ::testing::internal::CaptureStderr();
  {
    DescriptorsExhausted exhausted;
    ASSERT_TRUE(exhausted.exhausted());
    client.connect(server);
    asio::write(client, asio::buffer(std::string(
                            "GET /other HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")));
    // Long enough for the server to fail a few accepts on this connection.
    std::this_thread::sleep_for(200ms);
  }
  std::string reply;
  boost::system::error_code ec;
  asio::read(client, asio::dynamic_buffer(reply), ec);
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(reply.starts_with("HTTP/1.1 404")) << reply;
  EXPECT_NE(log.find("[stream-proxy] accept error: Too many open files\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("server stopped"), std::string::npos) << log;
}

}  // namespace
}  // namespace orvane::stream_proxy

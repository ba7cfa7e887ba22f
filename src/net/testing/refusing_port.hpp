#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>

namespace orvane::net::testing {

// A loopback port that refuses every connection for as long as this lives: bound but never
// listening. A port that was free a moment ago may meanwhile serve another test on a busy machine;
// this one no one else can take.
class RefusingPort {
 public:
  RefusingPort();
  std::uint16_t port() const { return port_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::uint16_t port_ = 0;
};

}  // namespace orvane::net::testing

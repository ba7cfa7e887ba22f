#include "net/testing/refusing_port.hpp"

namespace orvane::net::testing {

RefusingPort::RefusingPort() : socket_(io_) {
  socket_.open(boost::asio::ip::tcp::v4());
  socket_.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
  port_ = socket_.local_endpoint().port();
}

}  // namespace orvane::net::testing

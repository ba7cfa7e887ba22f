#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "net/target_check.hpp"

namespace orvane::fetch::test_support {

using boost::asio::ip::address;
using boost::asio::ip::make_address;

// The test's names resolve to private stand-in addresses, which the real check admits; only
// after the check has passed are the stand-ins swapped for 127.0.0.1, where the servers listen.
// Everything else the check decides as it does in the program.
inline bool is_stand_in(const address& a) {
  if (!a.is_v4()) return false;
  auto bytes = a.to_v4().to_bytes();
  return (bytes[0] == 10 && bytes[1] == 77) ||
         (bytes[0] == 192 && bytes[1] == 168 && bytes[2] == 77);
}

inline std::vector<address> test_resolver(const std::string& host, std::uint16_t) {
  if (host == "media.test") return {make_address("10.77.0.1")};
  if (host == "cdn.test") return {make_address("10.77.0.2")};
  if (host == "loop.test") return {make_address("127.0.0.1")};
  return {};
}

inline boost::asio::awaitable<std::expected<net::CheckedTarget, std::string>> check_for_test(
    std::string url, boost::asio::any_io_executor blocking) {
  auto checked = co_await net::check_target_host(std::move(url), true, blocking, test_resolver);
  if (checked) {
    for (auto& endpoint : checked->addresses) {
      if (is_stand_in(endpoint.address())) endpoint.address(make_address("127.0.0.1"));
    }
  }
  co_return checked;
}

}  // namespace orvane::fetch::test_support

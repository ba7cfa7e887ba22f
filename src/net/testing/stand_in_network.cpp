#include "net/testing/stand_in_network.hpp"

#include <utility>

namespace orvane::net::testing {

namespace {

namespace asio = boost::asio;
using asio::ip::address;
using asio::ip::make_address;

bool is_stand_in(const address& a) {
  if (!a.is_v4()) return false;
  const auto bytes = a.to_v4().to_bytes();
  return (bytes[0] == 10 && bytes[1] == 77) ||
         (bytes[0] == 192 && bytes[1] == 168 && bytes[2] == 77) ||
         (bytes[0] == 93 && bytes[1] == 184 && bytes[2] == 77);
}

}  // namespace

std::vector<address> resolve_stand_in(const std::string& host, bool allow_private) {
  const std::string network = allow_private ? "10.77.0." : "93.184.77.";
  if (host == "media.test") return {make_address(network + "1")};
  if (host == "cdn.test") return {make_address(network + "2")};
  if (host == "loop.test") return {make_address(network + "3"), make_address("127.0.0.1")};
  if (host == "private.test") return {make_address("10.1.2.3")};
  return {};
}

asio::awaitable<std::expected<CheckedTarget, std::string>> check_through_stand_ins(
    std::string url, bool allow_private, asio::any_io_executor blocking) {
  auto checked =
      co_await check_target_host(std::move(url), allow_private, blocking,
                                 [allow_private](const std::string& host, std::uint16_t) {
                                   return resolve_stand_in(host, allow_private);
                                 });
  if (checked) {
    for (auto& endpoint : checked->addresses) {
      if (is_stand_in(endpoint.address())) endpoint.address(make_address("127.0.0.1"));
    }
  }
  co_return checked;
}

}  // namespace orvane::net::testing

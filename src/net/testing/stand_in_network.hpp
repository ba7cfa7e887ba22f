#pragma once

// Host names for tests and benchmarks that pass the real target check and then reach servers on
// 127.0.0.1. The names resolve to stand-in addresses, which the check judges as it does in the
// program; only after it has passed are the stand-ins swapped for 127.0.0.1, where the servers
// listen.
//
// "media.test" and "cdn.test" stand in on a private network (10.77.0.x) where the caller allows
// private networks, and on a public one (93.184.77.x) where it refuses them. "loop.test" resolves
// to a stand-in and 127.0.0.1 together, "private.test" to 10.1.2.3: targets the check must refuse.
// A literal 192.168.77.x address is a stand-in too, for redirects to a private address.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "net/target_check.hpp"

namespace orvane::net::testing {

std::vector<boost::asio::ip::address> resolve_stand_in(const std::string& host, bool allow_private);

boost::asio::awaitable<std::expected<CheckedTarget, std::string>> check_through_stand_ins(
    std::string url, bool allow_private, boost::asio::any_io_executor blocking);

}  // namespace orvane::net::testing

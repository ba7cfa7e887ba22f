#pragma once

// A download network for tests and benchmarks whose names pass the real target check (private
// networks refused) and then reach servers on 127.0.0.1.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "downloads/download_network.hpp"
#include "net/target_check.hpp"

namespace orvane::downloads::testing {

namespace asio = boost::asio;

// The test's names resolve to public stand-in addresses, which the real check admits; only after
// it passed are the stand-ins swapped for 127.0.0.1, where the server listens. "private.test" and
// "loop.test" resolve to what the downloads must never reach.
inline std::vector<asio::ip::address> test_resolver(const std::string& host, std::uint16_t) {
  if (host == "media.test") return {asio::ip::make_address("93.184.77.1")};
  if (host == "cdn.test") return {asio::ip::make_address("93.184.77.2")};
  if (host == "private.test") return {asio::ip::make_address("10.1.2.3")};
  if (host == "loop.test") return {asio::ip::make_address("127.0.0.1")};
  return {};
}

inline asio::awaitable<std::expected<net::CheckedTarget, std::string>> check_for_test(
    std::string url, asio::any_io_executor blocking) {
  auto checked = co_await net::check_target_host(std::move(url), false, blocking, test_resolver);
  if (checked) {
    for (auto& endpoint : checked->addresses) {
      const auto address = endpoint.address();
      if (address.is_v4() && address.to_v4().to_bytes()[0] == 93) {
        endpoint.address(asio::ip::make_address("127.0.0.1"));
      }
    }
  }
  co_return checked;
}

inline DownloadNetwork loopback_network(asio::any_io_executor blocking,
                                        std::chrono::milliseconds idle_timeout = kIdleTimeout) {
  return {
      .check_target = [blocking](const std::string& url) { return check_for_test(url, blocking); },
      .tls = nullptr,
      .idle_timeout = idle_timeout};
}

}  // namespace orvane::downloads::testing

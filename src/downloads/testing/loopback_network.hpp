#pragma once

// A download network for tests and benchmarks whose names (net/testing/stand_in_network.hpp) pass
// the real target check, private networks refused, and then reach servers on 127.0.0.1.

#include <boost/asio/any_io_executor.hpp>
#include <string>

#include "downloads/download_network.hpp"
#include "net/testing/stand_in_network.hpp"

namespace orvane::downloads::testing {

namespace asio = boost::asio;

inline DownloadNetwork loopback_network(asio::any_io_executor blocking,
                                        std::chrono::milliseconds idle_timeout = kIdleTimeout) {
  return {
      .check_target =
          [blocking](const std::string& url) {
            return net::testing::check_through_stand_ins(url, false, blocking);
          },
      .tls = nullptr,
      .idle_timeout = idle_timeout};
}

}  // namespace orvane::downloads::testing

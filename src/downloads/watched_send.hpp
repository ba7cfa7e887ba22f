#pragma once

// A request of a running download up to its answer's head, cut short by a cancel request for the
// download, so that a server that accepts and never answers cannot hold a transfer, its probe or a
// clear waiting on them.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/verb.hpp>
#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "downloads/download_network.hpp"
#include "downloads/download_registry.hpp"

namespace orvane::downloads {

// The download a request belongs to.
struct CancelWatch {
  DownloadRegistry& registry;
  std::string id;
};

// The transport error "canceled" when a cancel request came; with an idle time-out, the time-out
// error "the server stopped sending data" when the head took longer than that.
boost::asio::awaitable<std::expected<net::HttpResponse, net::HttpError>> send_watched(
    const DownloadClient& client, boost::beast::http::verb method, std::string url,
    std::optional<std::string> range, std::optional<std::string> validator,
    const CancelWatch& watch, std::optional<std::chrono::milliseconds> idle_timeout);

}  // namespace orvane::downloads

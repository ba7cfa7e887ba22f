#pragma once

// Whether a URL can be downloaded, how large it is, whether the server takes byte ranges and
// which validators it sends: a HEAD pass, then a one-byte GET pass when HEAD does not tell.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/fields.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "downloads/download_network.hpp"
#include "downloads/download_records.hpp"
#include "downloads/watched_send.hpp"

namespace orvane::downloads {

inline constexpr std::chrono::seconds kProbeTimeout{8};

// A header value counts only when it is visible ASCII, spaces and tabs.
std::optional<std::string_view> readable_header(const boost::beast::http::fields& headers,
                                                boost::beast::http::field name);

// Decimal digits with an optional leading "+", within 64 bits.
std::optional<std::uint64_t> parse_u64_decimal(std::string_view text);

DownloadProbeResult evaluate_probe_response(std::string_view url, unsigned status,
                                            const boost::beast::http::fields& headers);

// An unsupported answer is not an error: the errors are a client that cannot be built, the
// redirect texts, "Failed to probe download URL: {}" and "too many redirects". With a watch, the
// probe of a running download, a cancel request for it ends a pending request at once with
// "Failed to probe download URL: canceled".
boost::asio::awaitable<std::expected<DownloadProbeResult, std::string>> probe_download(
    std::string url, DownloadNetwork network, const CancelWatch* watch = nullptr);

}  // namespace orvane::downloads

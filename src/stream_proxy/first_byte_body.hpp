#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "shell_base/app.hpp"

namespace orvane::stream_proxy {

// The body of a relayed GET: the upstream body chunk by chunk, unchanged, telling the page once
// when the first bytes of the stream arrived.
class FirstByteBody {
 public:
  FirstByteBody(shell::App& app, std::string id, net::HttpResponse upstream)
      : app_(&app), id_(std::move(id)), upstream_(std::move(upstream)) {}

  // The next piece of the body, read into `into`, or no value at its end.
  boost::asio::awaitable<std::expected<std::optional<std::string_view>, net::HttpError>> next(
      std::span<char> into);

  bool spliceable() const { return upstream_.spliceable(); }

  // The next piece moved into `out` with no copy through the process, as a chunk with
  // `as_chunks` (see net::HttpResponse::splice_some): its size, or no value at the end of the
  // body.
  boost::asio::awaitable<std::expected<std::optional<std::size_t>, net::HttpError>> splice_into(
      boost::asio::ip::tcp::socket& out, bool as_chunks);

  // Ends a pending next() with an error: the reader has gone.
  void cancel() { upstream_.cancel(); }

 private:
  void arrived();

  shell::App* app_;
  std::string id_;
  bool first_byte_pending_ = true;
  net::HttpResponse upstream_;
};

// The payload of both stream events: {"id": session id}.
common::Json stream_proxy_event(std::string_view id);

inline constexpr std::string_view kStartedEvent = "stream-proxy://started";
inline constexpr std::string_view kFirstByteEvent = "stream-proxy://first-byte";

}  // namespace orvane::stream_proxy

#include "stream_proxy/first_byte_body.hpp"

namespace orvane::stream_proxy {

common::Json stream_proxy_event(std::string_view id) {
  common::Json payload = common::Json::object();
  payload["id"] = std::string(id);
  return payload;
}

boost::asio::awaitable<std::expected<std::optional<std::string_view>, net::HttpError>>
FirstByteBody::next(std::span<char> into) {
  auto chunk = co_await upstream_.read_into(into);
  if (chunk && *chunk) arrived();
  co_return chunk;
}

boost::asio::awaitable<std::expected<std::optional<std::size_t>, net::HttpError>>
FirstByteBody::splice_into(boost::asio::ip::tcp::socket& out, bool as_chunks) {
  auto moved = co_await upstream_.splice_some(out, as_chunks);
  if (moved && *moved) arrived();
  co_return moved;
}

void FirstByteBody::arrived() {
  if (!first_byte_pending_) return;
  first_byte_pending_ = false;
  // The page only listens to learn how far a start got; a failed emit changes nothing here.
  (void)app_->emit(kFirstByteEvent, stream_proxy_event(id_));
}

}  // namespace orvane::stream_proxy

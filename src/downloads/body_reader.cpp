#include "downloads/body_reader.hpp"

#include <utility>

namespace orvane::downloads {

void BodyReader::Abort::fire() {
  std::lock_guard guard(lock_);
  if (response_ != nullptr) response_->cancel();
}

void BodyReader::Abort::detach() {
  std::lock_guard guard(lock_);
  response_ = nullptr;
}

BodyReader::BodyReader(net::HttpResponse& response, DownloadRegistry& registry, std::string id,
                       std::optional<std::uint64_t> total, std::uint64_t received,
                       std::chrono::milliseconds idle_timeout,
                       boost::asio::any_io_executor executor)
    : response_(response),
      registry_(registry),
      id_(std::move(id)),
      total_(total),
      received_(received),
      idle_timeout_(idle_timeout),
      abort_(std::make_shared<Abort>(response)),
      idle_timer_(std::move(executor)) {
  registry_.set_abort(id_, [abort = abort_] { abort->fire(); });
}

BodyReader::~BodyReader() {
  registry_.clear_abort(id_);
  abort_->detach();
  idle_timer_.cancel();
}

void BodyReader::arm_idle_timer() {
  // Re-arming cancels the wait of the piece before, whose handler then sees the error.
  idle_timer_.expires_after(idle_timeout_);
  idle_timer_.async_wait(
      [abort = abort_, fired = idle_fired_](const boost::system::error_code& ec) {
        if (ec) return;
        fired->store(true);
        abort->fire();
      });
}

boost::asio::awaitable<BodyRead> BodyReader::fill(std::string& batch) {
  while (batch.size() < kBatchSize) {
    arm_idle_timer();
    auto piece = co_await response_.read_some();
    idle_timer_.cancel();
    if (registry_.is_cancel_requested(id_)) co_return BodyRead{BodyRead::End::kCanceled, {}};
    if (!piece) {
      std::string why = piece.error().message;
      if (idle_fired_->load()) why = "the server stopped sending data";
      co_return BodyRead{BodyRead::End::kFailed, "Failed to read download chunk: " + why};
    }
    if (!*piece) co_return BodyRead{BodyRead::End::kEnd, {}};
    batch.append(**piece);
    received_ += (*piece)->size();
    // A body that runs past the size the server announced is not the file that was probed; the
    // finish fails it as incomplete, and reading on would only fill the disk.
    if (total_ && received_ > *total_) co_return BodyRead{BodyRead::End::kEnd, {}};
  }
  co_return BodyRead{BodyRead::End::kFull, {}};
}

}  // namespace orvane::downloads

/*
 * Appends batches and paces their way to the disk with two marks, started_ and waited_, that trail
 * size_.
 */
#include "downloads/part_writer.hpp"

namespace orvane::downloads {

std::expected<void, std::string> PartWriter::append(std::string_view batch) {
  if (auto written = file_.write_all(batch); !written) return written;
  size_ += batch.size();
  if (size_ - started_ >= kWritebackPiece) {
    file_.start_writeback(started_, size_ - started_);
    started_ = size_;
  }
  if (size_ - waited_ > kWritebackWindow) {
    // Once 130 MiB are written to a new file, the first 2 MiB have been waited for.
    const std::uint64_t until = size_ - kWritebackWindow;
    file_.wait_writeback(waited_, until - waited_);
    waited_ = until;
  }
  return {};
}

}  // namespace orvane::downloads

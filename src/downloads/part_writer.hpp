#pragma once

// The part file of a running transfer, written batch by batch from the blocking pool. Each batch
// is sent on its way to the disk as soon as it is written, and the writer waits only for batches
// well behind it, so the disk works while the network does and the flush at the end has little
// left to wait for. Its calls block; the transfer makes them on the blocking pool.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "downloads/file_io.hpp"

namespace orvane::downloads {

// How much written data may be on its way to the disk before a batch waits for the oldest.
inline constexpr std::uint64_t kWritebackWindow = 32ull << 20;

class PartWriter {
 public:
  // `size`: what the file already holds, the new bytes going after it.
  PartWriter(OwnedFile file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

  // The system's text on failure; the file then holds whatever part of the batch was written.
  std::expected<void, std::string> append(std::string_view batch);
  std::expected<void, std::string> sync() { return file_.sync(); }

 private:
  OwnedFile file_;
  std::uint64_t size_;
  // Where the written data not yet waited for begins.
  std::uint64_t waited_ = 0;
};

}  // namespace orvane::downloads

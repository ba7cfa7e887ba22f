#pragma once

// The part file of a running transfer, written batch by batch from the blocking pool. Written
// data is sent on its way to the disk a few batches at a time, in pieces large enough for the
// disk to take whole, and the writer waits only for data well behind it, so the disk works while
// the network does and the flush at the end has little left to wait for. Its calls block; the
// transfer makes them on the blocking pool.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "downloads/file_io.hpp"

namespace orvane::downloads {

// How much written data is gathered before it is sent to the disk.
inline constexpr std::uint64_t kWritebackPiece = 16ull << 20;
// How much written data may be on its way to the disk before a batch waits for the oldest.
inline constexpr std::uint64_t kWritebackWindow = 128ull << 20;

class PartWriter {
 public:
  // `size`: what the file already holds, the new bytes going after it.
  PartWriter(OwnedFile file, std::uint64_t size)
      : file_(std::move(file)), size_(size), started_(size), waited_(size) {}

  // The system's text on failure; the file then holds whatever part of the batch was written.
  std::expected<void, std::string> append(std::string_view batch);
  // The bytes and what reading them back needs (the size, the blocks) on stable storage; the
  // times are not waited for. The finished file's new name is made stable by the catalog's save,
  // which flushes the same folder.
  std::expected<void, std::string> sync() { return file_.sync_data(); }

 private:
  OwnedFile file_;
  std::uint64_t size_;
  // Where the written data not yet sent to the disk begins.
  std::uint64_t started_;
  // Where the written data not yet waited for begins.
  std::uint64_t waited_;
};

}  // namespace orvane::downloads

#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace orvane::fetch {

// Inflates a gzip stream handed over in pieces of any size, a piece of output at a time. Several
// members one after the other (what appending to a .gz file makes) are one stream; bytes after
// the last member that do not begin another are ignored, as gzip itself does.
class GzipInflater {
 public:
  using Output = std::function<void(std::string_view)>;

  GzipInflater();
  ~GzipInflater();

  // False when the stream does not inflate.
  [[nodiscard]] bool push(std::string_view compressed, const Output& output);
  // False when the stream ended before its last member did.
  [[nodiscard]] bool finish() const;

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

}  // namespace orvane::fetch

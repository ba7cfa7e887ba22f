/*
 * Feeds each compressed piece to zlib and hands the inflated bytes to a callback through one fixed
 * buffer. The zlib state lives on between pushes, so a piece may end anywhere, even inside a
 * header. After the last piece, finish tells whether the input stopped at a member's end.
 */
#include "fetch/gzip_inflater.hpp"

#include <zlib.h>

#include <array>

namespace orvane::fetch {
namespace {

constexpr std::size_t kOutputBytes = 64 * 1024;
// Window bits for a gzip wrapper only.
constexpr int kGzipWindowBits = 16 + MAX_WBITS;

}  // namespace

struct GzipInflater::Stream {
  Stream() { ready = inflateInit2(&z, kGzipWindowBits) == Z_OK; }
  ~Stream() {
    if (ready) inflateEnd(&z);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Zeroed because inflateInit2 reads the allocator fields, where null selects zlib's own.
  z_stream z{};
  bool ready = false;
  // The last member ended; what follows is another member or ignored.
  bool member_ended = false;
  bool ignoring = false;
  std::array<unsigned char, kOutputBytes> output{};
};

GzipInflater::GzipInflater() : stream_(std::make_unique<Stream>()) {}
GzipInflater::~GzipInflater() = default;

bool GzipInflater::push(std::string_view compressed, const Output& output) {
  Stream& s = *stream_;
  if (!s.ready) return false;
  z_stream& z = s.z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  while (!s.ignoring) {
    if (s.member_ended) {
      if (z.avail_in == 0) break;
      if (*z.next_in != 0x1f) {
        // member_ended stays true, so finish still succeeds and later pushes skip the loop.
        s.ignoring = true;
        break;
      }
      if (inflateReset(&z) != Z_OK) return false;
      s.member_ended = false;
    }
    z.next_out = s.output.data();
    z.avail_out = static_cast<uInt>(s.output.size());
    const int result = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress was possible, as with an empty piece.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
    const std::size_t produced = s.output.size() - z.avail_out;
    if (produced > 0) {
      output(std::string_view(reinterpret_cast<const char*>(s.output.data()), produced));
    }
    // A full buffer may leave output pending inside zlib, so the loop runs again even with no
    // input left.
    if (result == Z_STREAM_END) {
      s.member_ended = true;
    } else if (z.avail_out != 0 && (z.avail_in == 0 || produced == 0)) {
      // All input taken and all output given: the rest comes with the next piece.
      break;
    }
  }
  return true;
}

bool GzipInflater::finish() const { return stream_->ready && stream_->member_ended; }

}  // namespace orvane::fetch

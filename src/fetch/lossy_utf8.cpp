/*
 * Scans for the first ill-formed sequence and returns the input itself if there is none. Otherwise
 * it copies the good prefix and rebuilds the rest, sequence by sequence, in a new string. Both
 * passes rely on sequence_at, whose sign tells valid from ill-formed and whose magnitude, never
 * zero, moves the scan forward.
 */
#include "fetch/lossy_utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orvane::fetch {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `at`, or, when there is none, the negated length of the
// ill-formed prefix to replace (at least 1).
std::ptrdiff_t sequence_at(std::string_view bytes, std::size_t at) {
  auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return 1;
  int needed;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    // Narrowed bounds apply to the second byte only: they reject overlong forms (E0 80 80),
    // surrogates (ED A0 80) and values above U+10FFFF (F4 90 80 80).
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return -1;
  }
  std::size_t next = at + 1;
  for (int i = 0; i < needed; ++i, ++next) {
    if (next >= bytes.size()) return -static_cast<std::ptrdiff_t>(next - at);
    auto c = static_cast<unsigned char>(bytes[next]);
    // The offending byte isn't counted, as it may start a sequence itself: F0 9F 41 gives -2, so
    // one replacement is followed by "A".
    if (c < lower || c > upper) return -static_cast<std::ptrdiff_t>(next - at);
    lower = 0x80;
    upper = 0xBF;
  }
  return static_cast<std::ptrdiff_t>(needed + 1);
}

bool ascii_word_at(std::string_view bytes, std::size_t at) {
  std::uint64_t word;
  // memcpy allows any alignment; the caller ensures that eight bytes remain.
  std::memcpy(&word, bytes.data() + at, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

std::size_t first_invalid(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    // Plain ASCII is the common case for the catalogues we read: eight bytes at a time.
    if (at + 8 <= bytes.size() && ascii_word_at(bytes, at)) {
      at += 8;
      continue;
    }
    // Steps singly over ASCII near a high byte or the end.
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    std::ptrdiff_t length = sequence_at(bytes, at);
    if (length < 0) return at;
    at += static_cast<std::size_t>(length);
  }
  return bytes.size();
}

}  // namespace

std::string decode_utf8_lossy(std::string bytes) {
  std::size_t at = first_invalid(bytes);
  if (at == bytes.size()) return bytes;
  std::string text(bytes, 0, at);
  while (at < bytes.size()) {
    std::ptrdiff_t length = sequence_at(bytes, at);
    if (length > 0) {
      text.append(bytes, at, static_cast<std::size_t>(length));
      at += static_cast<std::size_t>(length);
    } else {
      text += kReplacement;
      at += static_cast<std::size_t>(-length);
    }
  }
  return text;
}

}  // namespace orvane::fetch

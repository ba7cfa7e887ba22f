/*
 * Fills buffers from getrandom, looping until no byte is left, and builds a random 64-bit integer
 * on the same loop.
 */
#include "common/os_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvane::common {

void fill_os_random(std::span<std::byte> out) {
  while (!out.empty()) {
    // getrandom may return fewer bytes than asked, so the span shrinks by `got` and the loop
    // requests the rest.
    const ssize_t got = getrandom(out.data(), out.size(), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "getrandom failed: %s\n", std::strerror(errno));
      std::abort();
    }
    out = out.subspan(static_cast<std::size_t>(got));
  }
}

std::uint64_t os_random_u64() {
  std::uint64_t value = 0;
  fill_os_random(std::as_writable_bytes(std::span(&value, 1)));
  return value;
}

}  // namespace orvane::common

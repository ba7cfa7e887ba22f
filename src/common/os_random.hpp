#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvane::common {

// Fills `out` from the kernel's random source (getrandom). The kernel source does not fail once
// it is seeded, so a failure here means a broken system: the process aborts rather than hand out
// predictable bytes.
void fill_os_random(std::span<std::byte> out);

std::uint64_t os_random_u64();

}  // namespace orvane::common

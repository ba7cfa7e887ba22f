#pragma once

#include <cstdint>
#include <span>

namespace orvane::shell {

// An 8-bit RGBA image, rows top to bottom.
struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

}  // namespace orvane::shell

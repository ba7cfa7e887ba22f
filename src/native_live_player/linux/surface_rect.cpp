/*
 * Scales each edge of the page's rectangle by the ratio of client area to viewport, rounds it,
 * shifts it by the client origin and clamps it to the client area. Width and height are then the
 * differences of the clamped edges.
 */
#include "native_live_player/linux/surface_rect.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orvane::native_live_player {
namespace {

// Rounded half away from zero, saturated to 32 bits; NaN counts as 0.
std::int64_t scaled(double offset) {
  // Finite bounds can still lead here: a viewport width of 1e-310 makes the ratio infinite, and
  // infinity times an x of 0 is NaN.
  if (std::isnan(offset)) return 0;
  const double rounded = std::round(offset);
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  // The clamp must precede the cast, as converting an out-of-range double to an integer is
  // undefined.
  return static_cast<std::int64_t>(std::clamp(rounded, low, high));
}

}  // namespace

std::optional<SurfaceRect> surface_rect_in_client(const SurfaceRect& client,
                                                  const NativeLiveSurfaceBounds& b) {
  for (double value : {b.x, b.y, b.width, b.height, b.viewport_width, b.viewport_height}) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  if (client.width <= 0 || client.height <= 0 || b.viewport_width <= 0 ||
      b.viewport_height <= 0 || b.width <= 0 || b.height <= 0) {
    return std::nullopt;
  }
  const double sx = client.width / b.viewport_width;
  const double sy = client.height / b.viewport_height;
  // In 64 bits, an origin plus a saturated 32-bit offset cannot overflow.
  const std::int64_t ox = client.x, oy = client.y;
  const auto edge = [](std::int64_t origin, std::int64_t size, double offset) {
    return std::clamp(origin + scaled(offset), origin, origin + size);
  };
  const auto left = edge(ox, client.width, sx * b.x);
  const auto top = edge(oy, client.height, sy * b.y);
  const auto right = edge(ox, client.width, sx * (b.x + b.width));
  const auto bottom = edge(oy, client.height, sy * (b.y + b.height));
  if (left >= right || top >= bottom) return std::nullopt;
  return SurfaceRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top)};
}

}  // namespace orvane::native_live_player

/*
 * Checks surface_rect_in_client with a table of client areas, page bounds and expected rectangles,
 * where no value means that nothing is to be shown. Rows are compared through the defaulted
 * equality of SurfaceRect.
 */
#include "native_live_player/linux/surface_rect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvane::native_live_player {
namespace {

TEST(SurfaceRectInClient, ScalesClipsAndRefuses) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Case {
    SurfaceRect client;
    NativeLiveSurfaceBounds bounds;
    std::optional<SurfaceRect> rect;
  };
  // In the first row the ratio is 2560 / 1280 = 2, so 640 x 360 becomes 1280 x 720. In the second
  // the ratio is 1 and the client origin is added: 10 + 100 = 110. The row starting at -300 has
  // both side edges at 0, and the 1e300 row has both at 800, so neither leaves any width.
  const Case cases[] = {
      {{0, 0, 2560, 1440}, {0, 0, 640, 360, 1280, 720}, SurfaceRect{0, 0, 1280, 720}},
      {{10, 20, 1000, 500}, {100, 50, 200, 100, 1000, 500}, SurfaceRect{110, 70, 200, 100}},
      // Past the viewport: clipped to the client area.
      {{0, 0, 800, 600}, {700, 500, 400, 400, 800, 600}, SurfaceRect{700, 500, 100, 100}},
      {{0, 0, 800, 600}, {-100, -100, 200, 200, 800, 600}, SurfaceRect{0, 0, 100, 100}},
      // Half a pixel rounds away from zero.
      {{0, 0, 101, 101}, {0.5, 0.5, 1, 1, 101, 101}, SurfaceRect{1, 1, 1, 1}},
      {{0, 0, 800, 600}, {-300, 0, 300, 100, 800, 600}, std::nullopt},
      {{0, 0, 800, 600}, {0, 0, 0, 100, 800, 600}, std::nullopt},
      {{0, 0, 800, 600}, {nan, 0, 100, 100, 800, 600}, std::nullopt},
      {{0, 0, 800, 600}, {0, 0, inf, 100, 800, 600}, std::nullopt},
      {{0, 0, 800, 600}, {0, 0, 100, 100, 0, 600}, std::nullopt},
      {{0, 0, 0, 600}, {0, 0, 100, 100, 800, 600}, std::nullopt},
      {{0, 0, 800, 600}, {1e300, 0, 1e300, 100, 800, 600}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(surface_rect_in_client(c.client, c.bounds), c.rect)
        << c.bounds.x << "," << c.bounds.y << " " << c.bounds.width << "x" << c.bounds.height;
  }
}

}  // namespace
}  // namespace orvane::native_live_player

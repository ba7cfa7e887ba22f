#pragma once

#include <optional>

#include "native_live_player/live_playback_request.hpp"

namespace orvane::native_live_player {

struct SurfaceRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const SurfaceRect&) const = default;
};

// Where the preview goes in the owner's client area (`client`: its origin and size), scaling
// the page's bounds from its viewport to the client area and clipping to it. None when nothing
// of it would be visible or the bounds are not usable numbers.
std::optional<SurfaceRect> surface_rect_in_client(const SurfaceRect& client,
                                                  const NativeLiveSurfaceBounds& bounds);

}  // namespace orvane::native_live_player

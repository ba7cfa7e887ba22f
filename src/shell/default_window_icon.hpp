#pragma once

#include "shell/window_icon.hpp"

namespace orvane::shell {

// The 32-pixel image of the application icon (icons/32x32.png), decoded when the program is built
// (library orvane_default_window_icon).
WindowIcon default_window_icon();

}  // namespace orvane::shell

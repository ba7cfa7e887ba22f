#pragma once

// The one process-wide queue of live actions: filled on the worker thread, drained by the live
// page through `native_take_live_action`. Never cleared.

#include <optional>

#include "native_live_player/live_action.hpp"

namespace orvane::native_live_player {

void push_live_action(NativeLiveAction action);
std::optional<NativeLiveAction> take_live_action();

// The answer of `native_take_live_action`: the front action, or null.
Json native_take_live_action();

}  // namespace orvane::native_live_player

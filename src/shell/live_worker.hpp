#pragma once

namespace orvane::shell {

// Asks the native live player's worker to stop; returns at once and cannot fail. Does nothing
// while no worker has started.
void shutdown_live_worker();

}  // namespace orvane::shell

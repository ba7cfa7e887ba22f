/*
 * Forwards the shell's stop request to the native live player's own shutdown function.
 */
#include "shell/live_worker.hpp"

#include "native_live_player/live_commands.hpp"

namespace orvane::shell {

void shutdown_live_worker() { native_live_player::shutdown_live_worker(); }

}  // namespace orvane::shell

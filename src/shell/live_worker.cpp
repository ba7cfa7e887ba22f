#include "shell/live_worker.hpp"

namespace orvane::shell {

// No live worker exists in this build yet, so there is nothing to stop.
void shutdown_live_worker() {}

}  // namespace orvane::shell

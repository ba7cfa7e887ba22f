#pragma once

#include "router.hpp"

namespace orvane::backend {

// GET "/api/watch-history" (the caller's snapshot) and POST (one mutation).
void add_watch_history_routes(Router& router);

}  // namespace orvane::backend

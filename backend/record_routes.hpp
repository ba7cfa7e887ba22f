#pragma once

#include "router.hpp"

namespace orvane::backend {

// List, view, create, update and delete for every record collection of the schema.
void add_record_routes(Router& router);

}  // namespace orvane::backend

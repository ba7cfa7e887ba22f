#pragma once

#include "router.hpp"

namespace orvane::backend {

// "/api/native-device-register" and "/api/device-check": the signed-in account's own devices.
void add_device_routes(Router& router);

}  // namespace orvane::backend

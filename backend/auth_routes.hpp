#pragma once

#include "router.hpp"

namespace orvane::backend {

// The auth collection `users`: sign-up, password sign-in, refresh, verification and password
// reset, and the auth methods.
void add_auth_routes(Router& router);

// Resolves the Authorization header ("TOKEN" or "Bearer TOKEN") into ctx.auth or ctx.bad_token.
void authenticate(Backend& backend, RequestContext& ctx);

}  // namespace orvane::backend

#pragma once

#include <expected>
#include <nlohmann/json.hpp>

#include "accounts.hpp"
#include "router.hpp"

namespace orvane::backend {

// The auth collection `users`: sign-up, password sign-in, refresh, verification and password
// reset, and the auth methods.
void add_auth_routes(Router& router);

// A sign-in of the account: a new session, answered as {token, record}.
std::expected<nlohmann::json, ApiError> sign_in_answer(Backend& backend, const Account& account);

// Resolves the Authorization header ("TOKEN" or "Bearer TOKEN") into ctx.auth or ctx.bad_token.
void authenticate(Backend& backend, RequestContext& ctx);

}  // namespace orvane::backend

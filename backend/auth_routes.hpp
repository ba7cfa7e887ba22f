#pragma once

#include "router.hpp"

namespace orvane::backend {

// The auth collection `users`: sign-up, password sign-in, refresh, verification and password
// reset, and the auth methods.
void add_auth_routes(Router& router);

// The two confirmations the mailed links lead to, shared by the JSON routes and the pages:
// {token} and {token, password, passwordConfirm}.
boost::asio::awaitable<std::expected<void, ApiError>> confirm_verification(
    Backend& backend, const std::string& client_address, const nlohmann::json& body);
boost::asio::awaitable<std::expected<void, ApiError>> confirm_password_reset(
    Backend& backend, const std::string& client_address, const nlohmann::json& body);

// Resolves the Authorization header ("TOKEN" or "Bearer TOKEN") into ctx.auth or ctx.bad_token.
void authenticate(Backend& backend, RequestContext& ctx);

}  // namespace orvane::backend

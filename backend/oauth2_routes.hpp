#pragma once

#include <nlohmann/json.hpp>

#include "backend.hpp"
#include "router.hpp"

namespace orvane::backend {

// The "oauth2" member of the auth methods: the configured providers, each with a fresh state and
// PKCE pair.
nlohmann::json oauth2_auth_methods(const Backend& backend);

// POST "/api/collections/users/auth-with-oauth2": the code of a configured provider signs in to
// the account of that identity, linking or creating it by the e-mail the provider confirmed.
void add_oauth2_routes(Router& router);

}  // namespace orvane::backend

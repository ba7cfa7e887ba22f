#pragma once

#include <optional>
#include <string>

#include "http_types.hpp"
#include "router.hpp"

namespace orvane::backend {

// Where the program's own sign-in session waits for the provider's answer.
inline constexpr std::string_view kNativeOAuthTarget = "orvane://oauth-callback";

// The address the browser is sent on to: always the program's own scheme, carrying `state` and
// either `error` (with `error_description`) or `code`; every other parameter stays behind.
std::string native_oauth_redirect(const QueryParams& query);

// The provider's answer: the query of a GET, or the form of a POST (providers that answer with a
// form post, as Apple does when asked for the e-mail). Nothing when it does not parse.
std::optional<QueryParams> oauth_callback_params(const RequestContext& ctx);

// GET or POST "/api/native-oauth-callback": the redirect address native sign-in gives the
// provider.
void add_native_oauth_callback_route(Router& router);

}  // namespace orvane::backend

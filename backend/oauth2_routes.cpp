/*
 * Signs a user in with the code a provider handed out. The handler checks the request, trades the
 * code for an identity, finds or makes the account for it and answers with a sign-in plus a "meta"
 * object. Accounts are matched by provider and subject first and by e-mail only when no link
 * exists yet. The listing of providers is built from the same configuration that the handler looks
 * names up in.
 */
#include "oauth2_routes.hpp"

#include <sodium.h>

#include <iostream>

#include "accounts.hpp"
#include "auth_helpers.hpp"
#include "auth_routes.hpp"
#include "clock.hpp"
#include "external_auths.hpp"
#include "oauth2_code_exchange.hpp"
#include "password_hash.hpp"
#include "token.hpp"

namespace orvane::backend {
using boost::asio::awaitable;

namespace {

const ApiError kServerFault{500, "Something went wrong while processing your request."};

// An account made by a provider has no password anyone knows.
std::expected<std::string, std::string> unusable_password_hash() {
  // The random text is gone once this returns, so only its hash remains.
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  return hash_password(base64url(std::string_view(reinterpret_cast<const char*>(bytes), 32)));
}

// The account the identity signs in to; created or linked by the e-mail the provider confirmed.
awaitable<std::expected<std::pair<Account, bool>, ApiError>> account_of(
    Backend& backend, const OAuth2Provider& provider, const OAuth2Identity& identity) {
  // Two levels of answer: the outer one fails on a storage error, the inner one is empty when this
  // subject has no link yet. A linked identity signs in by subject alone, so a changed or
  // unconfirmed e-mail does not matter to it.
  auto linked = find_external_auth(*backend.db, provider.name, identity.subject);
  if (!linked) co_return std::unexpected(storage_error());
  if (*linked) {
    auto account = find_account_by_id(*backend.db, **linked);
    if (!account) co_return std::unexpected(storage_error());
    co_return std::pair{*account, false};
  }
  // Must come before the lookup by e-mail, which would otherwise link the identity to whichever
  // account holds an address the provider did not confirm.
  if (!identity.email_verified || !plausible_email(identity.email)) {
    co_return std::unexpected(ApiError{
        400, provider.display_name + " did not confirm an e-mail address for this account."});
  }
  // Made before it is known to be needed; a verified account leaves it unused. As this is the last
  // suspension point, the lookup and the writes below run without another coroutine of the same
  // thread in between.
  auto hash = co_await on_hash_pool(backend, [] { return unusable_password_hash(); });
  if (!hash) co_return std::unexpected(kServerFault);
  bool created = false;
  auto account = find_account_by_email(*backend.db, identity.email);
  if (!account) {
    auto made = create_account(*backend.db, identity.email, *hash, false, backend.now());
    if (!made) co_return std::unexpected(storage_error());
    account = *made;
    created = true;
  } else if (!account->verified) {
    // Whoever registered the address without confirming it loses the password they chose: the
    // provider has just shown who owns it.
    if (!replace_password(*backend.db, account->id, *hash, backend.now())) {
      co_return std::unexpected(storage_error());
    }
  }
  // Comes after the password replacement, so an existing account is not marked verified while the
  // old password still stands.
  if (!account->verified && !mark_verified(*backend.db, account->id, backend.now())) {
    co_return std::unexpected(storage_error());
  }
  // Written last: when an earlier step fails there is no link, and the next attempt goes by e-mail
  // again.
  if (!link_external_auth(*backend.db, provider.name, identity.subject, account->id,
                          iso_time(backend.now()))) {
    co_return std::unexpected(storage_error());
  }
  // The copy in hand was read before the writes above, so the account is read afresh for the
  // sign-in answer.
  auto current = find_account_by_id(*backend.db, account->id);
  if (!current) co_return std::unexpected(storage_error());
  co_return std::pair{*current, created};
}

awaitable<Response> auth_with_oauth2(Backend& backend, RequestContext& ctx, const PathParams&) {
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  // An unreadable body is answered before the limit is consulted, blank fields only after it.
  if (!within(backend, "sign-in:" + ctx.client_address,
              backend.config.limits.sign_in_per_address)) {
    co_return error_response(ctx, too_many_requests());
  }
  const std::string name = text_field(*body, "provider");
  const std::string code = text_field(*body, "code");
  const std::string verifier = text_field(*body, "codeVerifier");
  std::string redirect = text_field(*body, "redirectURL");
  if (redirect.empty()) redirect = text_field(*body, "redirectUrl");
  ApiError error{400, "An error occurred while validating the submitted data."};
  // Goes through all four fields before answering, so one response names every blank one.
  for (auto [key, value] : {std::pair{"provider", &name}, {"code", &code},
                            {"codeVerifier", &verifier}, {"redirectURL", &redirect}}) {
    if (value->empty()) field_error(error, key, "validation_required", "Cannot be blank.");
  }
  if (!error.data.empty()) co_return error_response(ctx, error);
  const OAuth2Provider* provider = find_oauth2_provider(backend.config.oauth2_providers, name);
  if (!provider) co_return error_response(ctx, {400, name + " sign-in is not configured"});
  // Codes are only ever sent back to this backend's own callbacks.
  const std::string& base = backend.config.public_url;
  // Compares whole strings: a trailing slash or an added query is refused. The base is joined as
  // it stands, so a public_url ending in a slash would expect two slashes in a row.
  if (redirect != base + "/api/oauth2-redirect" && redirect != base + "/api/native-oauth-callback") {
    field_error(error, "redirectURL", "validation_invalid_url", "Must be this server's callback.");
    co_return error_response(ctx, error);
  }
  auto identity = co_await exchange_oauth2_code(*provider, code, verifier, redirect, backend.now());
  if (!identity) {
    std::cerr << "orvane-backend: " << provider->name << " sign-in failed: " << identity.error()
              << "\n";
    co_return error_response(ctx, {400, identity.error()});
  }
  auto account = co_await account_of(backend, *provider, *identity);
  if (!account) co_return error_response(ctx, account.error());
  // The "id" in the added "meta" is the provider's subject, not the account's id, and its "email"
  // may differ from the account's when the identity was linked earlier.
  auto answer = sign_in_answer(backend, account->first);
  if (!answer) co_return error_response(ctx, answer.error());
  (*answer)["meta"] = {{"id", identity->subject},
                       {"email", identity->email},
                       {"isNew", account->second}};
  co_return json_response(ctx, 200, *answer);
}

}  // namespace

nlohmann::json oauth2_auth_methods(const Backend& backend) {
  nlohmann::json providers = nlohmann::json::array();
  for (const auto& p : backend.config.oauth2_providers) providers.push_back(oauth2_method(p));
  // Braced elements are evaluated left to right, so "enabled" is read before the list is moved
  // from.
  return {{"enabled", !providers.empty()}, {"providers", std::move(providers)}};
}

void add_oauth2_routes(Router& router) {
  router.add(http::verb::post, "/api/collections/users/auth-with-oauth2", auth_with_oauth2);
}

}  // namespace orvane::backend

/*
 * Serves the JSON account routes and works out from the Authorization header who sent a request. A
 * password sign-in passes the limits, the password check and the verified flag before a session is
 * stored and its id signed into a token as `sid`. `authenticate` goes the other way, from claims
 * to account to signature to session, so a new token key and an ended session each stop a token.
 * It fills `ctx.auth`, which the refresh and own-record handlers rely on, so it has to run before
 * them.
 */
#include "auth_routes.hpp"

#include <iostream>

#include "account_links.hpp"
#include "accounts.hpp"
#include "auth_helpers.hpp"
#include "oauth2_routes.hpp"
#include "password_hash.hpp"
#include "schema.hpp"
#include "sign_in_sessions.hpp"

namespace orvane::backend {
namespace asio = boost::asio;
using asio::awaitable;

namespace {

// Shared by an unknown address, a wrong password and one that is too long, so the reply doesn't
// tell which it was.
const ApiError kSignInFailed{400, "Failed to authenticate."};

// The token and record of a session; a session lives as long as its newest token.
nlohmann::json session_answer(Backend& backend, const Account& account,
                              const std::string& session_id, std::int64_t expires) {
  // `expires` must be the value just stored with the session, so that token and session end
  // together. `authenticate` refuses a token without `sid`.
  nlohmann::json claims = {{"id", account.id},
                           {"collectionId", kUsersCollectionId},
                           {"refreshable", true},
                           {"sid", session_id},
                           {"exp", expires}};
  return {{"token", backend.signer.sign(TokenPurpose::kAuth, account.token_key, claims)},
          {"record", account_json(account, true)}};
}

// A sign-in: a new session and its first token.
std::expected<nlohmann::json, ApiError> auth_answer(Backend& backend, const Account& account) {
  std::int64_t expires = expiry(backend, backend.config.auth_token_lifetime);
  // The row is stored before the token is signed, so no token goes out without a session behind
  // it. The cause of a failure goes to the log, and the client gets the general storage error.
  auto session = start_session(*backend.db, account.id, expires, backend.now());
  if (!session) {
    std::cerr << "orvane-backend: starting a session failed: " << session.error() << "\n";
    return std::unexpected(storage_error());
  }
  return session_answer(backend, account, *session, expires);
}

awaitable<Response> sign_up(Backend& backend, RequestContext& ctx, const PathParams&) {
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  // Attempts that fail the field checks below count too. The prefix keeps this count apart from
  // sign-ins, though both use the same limit.
  if (!within(backend, "sign-up:" + ctx.client_address,
              backend.config.limits.sign_in_per_address)) {
    co_return error_response(ctx, too_many_requests());
  }
  ApiError error{400, "Failed to create record."};
  std::string email = text_field(*body, "email");
  // Field errors gather in `error` and go out together: a bad address and a short password are
  // both reported in one answer.
  if (!plausible_email(email)) {
    field_error(error, "email", "validation_invalid_email", "Must be a valid email address.");
  }
  check_new_password(error, *body);
  auto visibility = body->find("emailVisibility");
  // A missing or null value is accepted and later counts as false, which keeps the address
  // private; the text "true" is an error.
  if (visibility != body->end() && !visibility->is_boolean() && !visibility->is_null()) {
    field_error(error, "emailVisibility", "validation_invalid_bool", "Must be true or false.");
  }
  if (!error.data.empty()) co_return error_response(ctx, error);

  std::string password = text_field(*body, "password");
  auto hash = co_await on_hash_pool(backend, [&] { return hash_password(password); });
  if (!hash)
    co_return error_response(ctx, {500, "Something went wrong while processing your request."});
  // The iterator from before the wait is still good: `body` lives in the coroutine frame and isn't
  // changed.
  bool visible = visibility != body->end() && visibility->is_boolean() && visibility->get<bool>();
  auto account = create_account(*backend.db, email, *hash, visible, backend.now());
  if (!account) {
    // The insert itself decides whether the address is free, with no lookup before it, so of two
    // sign-ups racing for one address only one can win. `error` passed the empty check above and
    // can be used again.
    if (account.error() == CreateAccountError::kEmailTaken) {
      field_error(error, "email", "validation_not_unique", "Value must be unique.");
      co_return error_response(ctx, error);
    }
    co_return error_response(ctx, {500, "Something went wrong while processing your request."});
  }
  // The answer holds the record but no token: the account starts unverified, and a password
  // sign-in is refused until that changes.
  auto out = account_json(*account, true);
  apply_fields(ctx, out);
  co_return json_response(ctx, 200, out);
}

awaitable<Response> auth_with_password(Backend& backend, RequestContext& ctx, const PathParams&) {
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  std::string identity = text_field(*body, "identity");
  std::string password = text_field(*body, "password");
  // Blank fields are answered before the limits, so they use up no attempt.
  if (identity.empty() || password.empty()) {
    ApiError error{400, "Failed to authenticate."};
    if (identity.empty()) field_error(error, "identity", "validation_required", "Cannot be blank.");
    if (password.empty()) field_error(error, "password", "validation_required", "Cannot be blank.");
    co_return error_response(ctx, error);
  }
  if (!within(backend, "sign-in:" + ctx.client_address,
              backend.config.limits.sign_in_per_address)) {
    co_return error_response(ctx, too_many_requests());
  }
  const std::string pair = ctx.client_address + "\n" + lower(identity);
  // A true result means refusal here, the opposite of `within`.
  if (backend.sign_in_throttle.admit(pair, backend.now())) {
    co_return error_response(ctx, too_many_requests());
  }
  auto account = find_account_by_email(*backend.db, identity);
  // An unknown address costs one hash check like a known one and answers the same text.
  std::string hash = account ? account->password_hash : decoy_password_hash();
  bool matches = co_await on_hash_pool(backend, [&] { return verify_password(hash, password); });
  // `!account` is tested whatever the hash check said, so the decoy hash can't sign anyone in. The
  // length is tested after the hashing; no account gets a password above kMaxPassword through
  // check_new_password.
  if (!account || !matches || password.size() > kMaxPassword) {
    co_return error_response(ctx, kSignInFailed);
  }
  // The password was right, so this counts as a success even if the next check turns the account
  // away.
  backend.sign_in_throttle.succeeded(pair);
  // Comes after the password check, so only someone who knows the password learns that the address
  // is unverified.
  if (!account->verified) {
    co_return error_response(ctx, {403, "Please verify your email address before signing in."});
  }
  auto out = auth_answer(backend, *account);
  co_return out ? json_response(ctx, 200, *out) : error_response(ctx, out.error());
}

awaitable<Response> auth_refresh(Backend& backend, RequestContext& ctx, const PathParams&) {
  if (!ctx.auth) co_return error_response(ctx, auth_required());
  // `ctx.auth` carries ids but no token key, so the account is loaded again to sign the new token.
  auto account = find_account_by_id(*backend.db, ctx.auth->id);
  if (!account) co_return error_response(ctx, auth_required());
  std::int64_t expires = expiry(backend, backend.config.auth_token_lifetime);
  // The session keeps its id and gets a later end. It is extended before the signing, so a failed
  // write can't leave a token that outlives its session.
  if (!extend_session(*backend.db, ctx.auth->session_id, expires)) {
    co_return error_response(ctx, storage_error());
  }
  co_return json_response(ctx, 200,
                          session_answer(backend, *account, ctx.auth->session_id, expires));
}

awaitable<Response> auth_methods(Backend& backend, RequestContext& ctx, const PathParams&) {
  nlohmann::json out = {
      {"mfa", {{"enabled", false}, {"duration", 0}}},
      {"otp", {{"enabled", false}, {"duration", 0}}},
      {"password", {{"enabled", true}, {"identityFields", {"email"}}}},
      {"oauth2", oauth2_auth_methods(backend)},
  };
  apply_fields(ctx, out);
  co_return json_response(ctx, 200, out);
}

// Both request routes answer 204 whatever the address, so they tell nobody who has an account.
awaitable<Response> request_mail(Backend& backend, RequestContext& ctx, TokenPurpose purpose) {
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  std::string email = text_field(*body, "email");
  // This error depends only on the text that was sent, so it gives away nothing about accounts.
  if (!plausible_email(email)) {
    ApiError error{400, "An error occurred while validating the submitted data."};
    field_error(error, "email", "validation_invalid_email", "Must be a valid email address.");
    co_return error_response(ctx, error);
  }
  const auto& limits = backend.config.limits;
  // The first count is per client, the second per mailbox whoever asks, which keeps many clients
  // from flooding one address. A client over its own limit stops at the first test and doesn't use
  // up the mailbox's allowance. Both run before the lookup, so unknown addresses meet the same
  // limits.
  if (!within(backend, "mail:" + ctx.client_address, limits.mail_per_address) ||
      !within(backend, "mail-account:" + lower(email), limits.mail_per_account)) {
    co_return error_response(ctx, too_many_requests());
  }
  auto account = find_account_by_email(*backend.db, email);
  // A verified account gets no further verification mail. A reset goes to unverified accounts too,
  // since confirming it also verifies the address.
  if (account && (purpose == TokenPurpose::kPasswordReset || !account->verified)) {
    send_account_link(backend, *account, purpose);
  }
  co_return empty_response(ctx);
}

awaitable<Response> request_verification(Backend& backend, RequestContext& ctx, const PathParams&) {
  co_return co_await request_mail(backend, ctx, TokenPurpose::kVerification);
}

awaitable<Response> request_password_reset(Backend& backend, RequestContext& ctx,
                                           const PathParams&) {
  co_return co_await request_mail(backend, ctx, TokenPurpose::kPasswordReset);
}

// Needs no sign-in: the token alone names the account and proves the right to change it. The
// attempt limit is applied inside confirm_verification.
awaitable<Response> confirm_verification_route(Backend& backend, RequestContext& ctx,
                                               const PathParams&) {
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  auto done = co_await confirm_verification(backend, ctx.client_address, *body);
  co_return done ? empty_response(ctx) : error_response(ctx, done.error());
}

awaitable<Response> confirm_password_reset_route(Backend& backend, RequestContext& ctx,
                                                 const PathParams&) {
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  auto done = co_await confirm_password_reset(backend, ctx.client_address, *body);
  co_return done ? empty_response(ctx) : error_response(ctx, done.error());
}

awaitable<Response> view_own_account(Backend& backend, RequestContext& ctx,
                                     const PathParams& params) {
  if (!ctx.auth) co_return error_response(ctx, auth_required());
  // Another account's id gets the same answer as one that doesn't exist.
  if (params[0] != ctx.auth->id) co_return error_response(ctx, not_found());
  auto account = find_account_by_id(*backend.db, ctx.auth->id);
  if (!account) co_return error_response(ctx, not_found());
  auto out = account_json(*account, true);
  apply_fields(ctx, out);
  co_return json_response(ctx, 200, out);
}

}  // namespace

// Makes no checks of its own: the caller must already have established who is signing in, and the
// verified flag isn't looked at here.
std::expected<nlohmann::json, ApiError> sign_in_answer(Backend& backend, const Account& account) {
  return auth_answer(backend, account);
}

// Sends no answer itself but leaves one of three states in `ctx`: untouched without a header,
// `bad_token` set for a refused token, or `auth` filled for a good one. The handlers decide what
// each means.
void authenticate(Backend& backend, RequestContext& ctx) {
  auto header = ctx.request[http::field::authorization];
  if (header.empty()) return;
  std::string_view token(header.data(), header.size());
  // The scheme is optional and its case is ignored: "Bearer abc" and "bearer abc" both give "abc",
  // and a bare "abc" is taken as it stands.
  if (token.size() > 7 && lower(std::string(token.substr(0, 7))) == "bearer ")
    token.remove_prefix(7);
  // Set up front so that each early return below leaves the token marked as bad; it is cleared
  // only after the last check.
  ctx.bad_token = true;
  auto claims = TokenSigner::peek(token);
  if (!claims || !(*claims)["id"].is_string()) return;
  auto account = find_account_by_id(*backend.db, (*claims)["id"].get<std::string>());
  if (!account) return;
  // Mailed tokens are signed with the same account key, so the purpose is what keeps a
  // verification or reset token from serving as a sign-in.
  auto verified =
      backend.signer.verify(TokenPurpose::kAuth, account->token_key, token, backend.now());
  if (!verified || !(*verified)["sid"].is_string()) return;
  std::string session_id = (*verified)["sid"].get<std::string>();
  auto session = find_session(*backend.db, account->id, session_id, backend.now());
  // The outer test catches a failed lookup, the inner one a session that wasn't found. Both
  // refuse, so a storage error never lets a token through.
  if (!session || !*session) return;
  // A cut-off session stays unauthenticated with `bad_token` set, but its action is handed on in
  // `ctx` for later use.
  if ((*session)->cut_off_action) {
    ctx.cut_off_action = (*session)->cut_off_action;
    return;
  }
  ctx.bad_token = false;
  ctx.auth = AuthAccount{account->id, session_id, (*session)->device_record};
}

void add_auth_routes(Router& router) {
  using http::verb;
  // view_own_account reads `:id` as params[0]. Only that handler and auth_refresh look at
  // `ctx.auth`; the other routes work without a sign-in.
  const std::string base = "/api/collections/users/";
  router.add(verb::post, base + "records", sign_up);
  router.add(verb::get, base + "records/:id", view_own_account);
  router.add(verb::post, base + "auth-with-password", auth_with_password);
  router.add(verb::post, base + "auth-refresh", auth_refresh);
  router.add(verb::get, base + "auth-methods", auth_methods);
  router.add(verb::post, base + "request-verification", request_verification);
  router.add(verb::post, base + "confirm-verification", confirm_verification_route);
  router.add(verb::post, base + "request-password-reset", request_password_reset);
  router.add(verb::post, base + "confirm-password-reset", confirm_password_reset_route);
}

}  // namespace orvane::backend

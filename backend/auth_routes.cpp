#include "auth_routes.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cctype>
#include <iostream>

#include "accounts.hpp"
#include "password_hash.hpp"
#include "schema.hpp"

namespace orvane::backend {
namespace asio = boost::asio;
using asio::awaitable;

namespace {

constexpr std::size_t kMinPassword = 8;
constexpr std::size_t kMaxPassword = 256;

const ApiError kSignInFailed{400, "Failed to authenticate."};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string text_field(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void field_error(ApiError& error, const std::string& field, const char* code, const char* message) {
  error.data[field] = {{"code", code}, {"message", message}};
}

bool plausible_email(const std::string& email) {
  if (email.size() > 254) return false;
  auto at = email.find('@');
  if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos) {
    return false;
  }
  auto dot = email.find('.', at);
  if (dot == std::string::npos || dot == at + 1 || email.back() == '.') return false;
  return std::none_of(email.begin(), email.end(), [](unsigned char c) {
    return c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '"' || c == ',';
  });
}

void check_new_password(ApiError& error, const nlohmann::json& body) {
  std::string password = text_field(body, "password");
  if (password.size() < kMinPassword || password.size() > kMaxPassword) {
    field_error(error, "password", "validation_length_out_of_range",
                "Must be between 8 and 256 characters.");
  } else if (text_field(body, "passwordConfirm") != password) {
    field_error(error, "passwordConfirm", "validation_values_mismatch", "Values don't match.");
  }
}

// Slow hashing runs on the hashing pool; the coroutine resumes on its own executor after it.
template <typename Work>
auto on_hash_pool(Backend& backend, Work work) -> awaitable<decltype(work())> {
  co_return co_await asio::co_spawn(
      backend.hash_pool, [&]() -> awaitable<decltype(work())> { co_return work(); },
      asio::use_awaitable);
}

bool within(Backend& backend, const std::string& key, RateLimiter::Limit limit) {
  return backend.limiter.allow(key, limit, backend.now());
}

std::int64_t expiry(Backend& backend, std::chrono::seconds lifetime) {
  return std::chrono::duration_cast<std::chrono::seconds>(
             (backend.now() + lifetime).time_since_epoch())
      .count();
}

nlohmann::json auth_answer(Backend& backend, const Account& account) {
  nlohmann::json claims = {{"id", account.id},
                           {"collectionId", kUsersCollectionId},
                           {"refreshable", true},
                           {"exp", expiry(backend, backend.config.auth_token_lifetime)}};
  return {{"token", backend.signer.sign(TokenPurpose::kAuth, account.token_key, claims)},
          {"record", account_json(account, true)}};
}

void send_mail(Backend& backend, const Account& account, TokenPurpose purpose) {
  bool verification = purpose == TokenPurpose::kVerification;
  auto lifetime = verification ? backend.config.verification_token_lifetime
                               : backend.config.reset_token_lifetime;
  nlohmann::json claims = {{"id", account.id},
                           {"email", account.email},
                           {"collectionId", kUsersCollectionId},
                           {"exp", expiry(backend, lifetime)}};
  std::string token = backend.signer.sign(purpose, account.token_key, claims);
  std::string link =
      backend.config.public_url +
      (verification ? "/auth/confirm-verification/" : "/auth/confirm-password-reset/") + token;
  Mail mail{account.email,
            verification ? "Verify your Orvane TV email" : "Reset your Orvane TV password",
            verification
                ? "Thank you for joining Orvane TV.\n\nOpen this link to verify your email "
                  "address:\n" +
                      link + "\n\nVerification code: " + token + "\n"
                : "Someone asked to reset the password of your Orvane TV account.\n\nOpen this "
                  "link to choose a new password:\n" +
                      link + "\n\nReset code: " + token +
                      "\n\nIf it was not you, ignore this mail; your password stays as it is.\n"};
  if (auto sent = backend.mail->send(mail); !sent) {
    std::cerr << "orvane-backend: mail not sent: " << sent.error() << "\n";
  }
}

// Finds the account a verification or reset token names and checks the token with its key.
std::optional<Account> account_of_token(Backend& backend, TokenPurpose purpose,
                                        const std::string& token) {
  auto claims = TokenSigner::peek(token);
  if (!claims || !(*claims)["id"].is_string()) return std::nullopt;
  auto account = find_account_by_id(*backend.db, (*claims)["id"].get<std::string>());
  if (!account) return std::nullopt;
  auto verified = backend.signer.verify(purpose, account->token_key, token, backend.now());
  if (!verified || !(*verified)["email"].is_string() ||
      lower((*verified)["email"].get<std::string>()) != lower(account->email)) {
    return std::nullopt;
  }
  return account;
}

awaitable<Response> sign_up(Backend& backend, RequestContext& ctx, const PathParams&) {
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  if (!within(backend, "sign-up:" + ctx.client_address,
              backend.config.limits.sign_in_per_address)) {
    co_return error_response(ctx, too_many_requests());
  }
  ApiError error{400, "Failed to create record."};
  std::string email = text_field(*body, "email");
  if (!plausible_email(email)) {
    field_error(error, "email", "validation_invalid_email", "Must be a valid email address.");
  }
  check_new_password(error, *body);
  auto visibility = body->find("emailVisibility");
  if (visibility != body->end() && !visibility->is_boolean() && !visibility->is_null()) {
    field_error(error, "emailVisibility", "validation_invalid_bool", "Must be true or false.");
  }
  if (!error.data.empty()) co_return error_response(ctx, error);

  std::string password = text_field(*body, "password");
  auto hash = co_await on_hash_pool(backend, [&] { return hash_password(password); });
  if (!hash)
    co_return error_response(ctx, {500, "Something went wrong while processing your request."});
  bool visible = visibility != body->end() && visibility->is_boolean() && visibility->get<bool>();
  auto account = create_account(*backend.db, email, *hash, visible, backend.now());
  if (!account) {
    if (account.error() == CreateAccountError::kEmailTaken) {
      field_error(error, "email", "validation_not_unique", "Value must be unique.");
      co_return error_response(ctx, error);
    }
    co_return error_response(ctx, {500, "Something went wrong while processing your request."});
  }
  auto out = account_json(*account, true);
  apply_fields(ctx, out);
  co_return json_response(ctx, 200, out);
}

awaitable<Response> auth_with_password(Backend& backend, RequestContext& ctx, const PathParams&) {
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  std::string identity = text_field(*body, "identity");
  std::string password = text_field(*body, "password");
  if (identity.empty() || password.empty()) {
    ApiError error{400, "Failed to authenticate."};
    if (identity.empty()) field_error(error, "identity", "validation_required", "Cannot be blank.");
    if (password.empty()) field_error(error, "password", "validation_required", "Cannot be blank.");
    co_return error_response(ctx, error);
  }
  const auto& limits = backend.config.limits;
  if (!within(backend, "sign-in:" + ctx.client_address, limits.sign_in_per_address) ||
      !within(backend, "sign-in-account:" + lower(identity), limits.sign_in_per_account)) {
    co_return error_response(ctx, too_many_requests());
  }
  auto account = find_account_by_email(*backend.db, identity);
  // An unknown address costs one hash check like a known one and answers the same text.
  std::string hash = account ? account->password_hash : decoy_password_hash();
  bool matches = co_await on_hash_pool(backend, [&] { return verify_password(hash, password); });
  if (!account || !matches || password.size() > kMaxPassword) {
    co_return error_response(ctx, kSignInFailed);
  }
  if (!account->verified) {
    co_return error_response(ctx, {403, "Please verify your email address before signing in."});
  }
  auto out = auth_answer(backend, *account);
  co_return json_response(ctx, 200, out);
}

awaitable<Response> auth_refresh(Backend& backend, RequestContext& ctx, const PathParams&) {
  if (!ctx.auth) co_return error_response(ctx, auth_required());
  auto account = find_account_by_id(*backend.db, ctx.auth->id);
  if (!account) co_return error_response(ctx, auth_required());
  co_return json_response(ctx, 200, auth_answer(backend, *account));
}

awaitable<Response> auth_methods(Backend&, RequestContext& ctx, const PathParams&) {
  nlohmann::json out = {
      {"mfa", {{"enabled", false}, {"duration", 0}}},
      {"otp", {{"enabled", false}, {"duration", 0}}},
      {"password", {{"enabled", true}, {"identityFields", {"email"}}}},
      {"oauth2", {{"enabled", false}, {"providers", nlohmann::json::array()}}},
  };
  apply_fields(ctx, out);
  co_return json_response(ctx, 200, out);
}

// Both request routes answer 204 whatever the address, so they tell nobody who has an account.
awaitable<Response> request_mail(Backend& backend, RequestContext& ctx, TokenPurpose purpose) {
  auto body = json_body(ctx);
  if (!body) co_return error_response(ctx, body.error());
  std::string email = text_field(*body, "email");
  if (!plausible_email(email)) {
    ApiError error{400, "An error occurred while validating the submitted data."};
    field_error(error, "email", "validation_invalid_email", "Must be a valid email address.");
    co_return error_response(ctx, error);
  }
  const auto& limits = backend.config.limits;
  if (!within(backend, "mail:" + ctx.client_address, limits.mail_per_address) ||
      !within(backend, "mail-account:" + lower(email), limits.mail_per_account)) {
    co_return error_response(ctx, too_many_requests());
  }
  auto account = find_account_by_email(*backend.db, email);
  if (account && (purpose == TokenPurpose::kPasswordReset || !account->verified)) {
    send_mail(backend, *account, purpose);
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

ApiError invalid_token() {
  ApiError error{400, "An error occurred while validating the submitted data."};
  field_error(error, "token", "validation_invalid_token", "Invalid or expired token.");
  return error;
}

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
  if (params[0] != ctx.auth->id) co_return error_response(ctx, not_found());
  auto account = find_account_by_id(*backend.db, ctx.auth->id);
  if (!account) co_return error_response(ctx, not_found());
  auto out = account_json(*account, true);
  apply_fields(ctx, out);
  co_return json_response(ctx, 200, out);
}

}  // namespace

awaitable<std::expected<void, ApiError>> confirm_verification(Backend& backend,
                                                              const std::string& client_address,
                                                              const nlohmann::json& body) {
  if (!within(backend, "confirm:" + client_address, backend.config.limits.sign_in_per_address)) {
    co_return std::unexpected(too_many_requests());
  }
  auto account = account_of_token(backend, TokenPurpose::kVerification, text_field(body, "token"));
  if (!account) co_return std::unexpected(invalid_token());
  if (!account->verified && !mark_verified(*backend.db, account->id, backend.now())) {
    co_return std::unexpected(ApiError{500, "Something went wrong while processing your request."});
  }
  co_return std::expected<void, ApiError>{};
}

awaitable<std::expected<void, ApiError>> confirm_password_reset(Backend& backend,
                                                                const std::string& client_address,
                                                                const nlohmann::json& body) {
  if (!within(backend, "confirm:" + client_address, backend.config.limits.sign_in_per_address)) {
    co_return std::unexpected(too_many_requests());
  }
  auto account = account_of_token(backend, TokenPurpose::kPasswordReset, text_field(body, "token"));
  if (!account) co_return std::unexpected(invalid_token());
  ApiError error{400, "An error occurred while validating the submitted data."};
  check_new_password(error, body);
  if (!error.data.empty()) co_return std::unexpected(error);
  std::string password = text_field(body, "password");
  auto hash = co_await on_hash_pool(backend, [&] { return hash_password(password); });
  auto now = backend.now();
  // The new token key ends every session, and this reset token with them. Whoever got the mail
  // proved the address too.
  if (!hash || !replace_password(*backend.db, account->id, *hash, now) ||
      !mark_verified(*backend.db, account->id, now)) {
    co_return std::unexpected(ApiError{500, "Something went wrong while processing your request."});
  }
  co_return std::expected<void, ApiError>{};
}

void authenticate(Backend& backend, RequestContext& ctx) {
  auto header = ctx.request[http::field::authorization];
  if (header.empty()) return;
  std::string_view token(header.data(), header.size());
  if (token.size() > 7 && lower(std::string(token.substr(0, 7))) == "bearer ")
    token.remove_prefix(7);
  ctx.bad_token = true;
  auto claims = TokenSigner::peek(token);
  if (!claims || !(*claims)["id"].is_string()) return;
  auto account = find_account_by_id(*backend.db, (*claims)["id"].get<std::string>());
  if (!account) return;
  if (!backend.signer.verify(TokenPurpose::kAuth, account->token_key, token, backend.now())) return;
  ctx.bad_token = false;
  ctx.auth = AuthAccount{account->id};
}

void add_auth_routes(Router& router) {
  using http::verb;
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

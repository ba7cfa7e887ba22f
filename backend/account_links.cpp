/*
 * Signs and mails the links that prove control of an email address, and turns a returned token
 * into a change of the account. Each token is signed with the account's own `token_key`, so a
 * confirmation reads the id from the still unverified claims, loads that account and then checks
 * the token with its key. Both confirmations spend an attempt from the client address's allowance
 * before they touch the database. A reset ends by replacing the token key, which voids the very
 * token that allowed it.
 */
#include "account_links.hpp"

#include <iostream>

#include "auth_helpers.hpp"
#include "password_hash.hpp"
#include "schema.hpp"

namespace orvane::backend {
using boost::asio::awaitable;

namespace {

// Finds the account a verification or reset token names and checks the token with its key.
std::optional<Account> account_of_token(Backend& backend, TokenPurpose purpose,
                                        const std::string& token) {
  // These claims are unverified. They only pick the row whose key can check the token; the email
  // is compared from the verified copy below.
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

// One answer for every way a token can fail, so the caller can't tell an unknown id from a bad
// signature. The pages look for the `token` key in `data` to choose their wording.
ApiError invalid_token() {
  ApiError error{400, "An error occurred while validating the submitted data."};
  field_error(error, "token", "validation_invalid_token", "Invalid or expired token.");
  return error;
}

}  // namespace

void send_account_link(Backend& backend, const Account& account, TokenPurpose purpose) {
  bool verification = purpose == TokenPurpose::kVerification;
  auto lifetime = verification ? backend.config.verification_token_lifetime
                               : backend.config.reset_token_lifetime;
  nlohmann::json claims = {{"id", account.id},
                           {"email", account.email},
                           {"collectionId", kUsersCollectionId},
                           {"exp", expiry(backend, lifetime)}};
  std::string token = backend.signer.sign(purpose, account.token_key, claims);
  // Both paths have to match the routes in add_auth_pages, which take the token as the last path
  // segment.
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

awaitable<std::expected<void, ApiError>> confirm_verification(Backend& backend,
                                                              const std::string& client_address,
                                                              const nlohmann::json& body) {
  // The key prefix is the same in both confirmations, so they draw on one allowance per client
  // address, apart from the one for sign-ins.
  if (!within(backend, "confirm:" + client_address, backend.config.limits.sign_in_per_address)) {
    co_return std::unexpected(too_many_requests());
  }
  auto account = account_of_token(backend, TokenPurpose::kVerification, text_field(body, "token"));
  if (!account) co_return std::unexpected(invalid_token());
  // Verifying leaves the token key alone, so a link pressed twice succeeds both times until it
  // expires. The second press skips the write and `updated` stays as it was.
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
  // Checked after the token and before the slow hash: a bad link costs no hashing, and a mistyped
  // confirmation leaves the token good for another try.
  check_new_password(error, body);
  if (!error.data.empty()) co_return std::unexpected(error);
  std::string password = text_field(body, "password");
  // The lambda refers to `password`, which lives in this coroutine's frame and so outlasts the
  // work on the pool.
  auto hash = co_await on_hash_pool(backend, [&] { return hash_password(password); });
  // Read after the wait for the hash, so both updates carry the time of the write.
  auto now = backend.now();
  // The new token key ends every session, and this reset token with them. Whoever got the mail
  // proved the address too.
  if (!hash || !replace_password(*backend.db, account->id, *hash, now) ||
      !mark_verified(*backend.db, account->id, now)) {
    co_return std::unexpected(ApiError{500, "Something went wrong while processing your request."});
  }
  co_return std::expected<void, ApiError>{};
}

}  // namespace orvane::backend

#pragma once
// The verification and password-reset links: mailing them, and confirming what they carry.

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "accounts.hpp"
#include "backend.hpp"
#include "http_types.hpp"
#include "token.hpp"

namespace orvane::backend {

// Mails `account` a link with a fresh verification or reset token. A failed send is logged only:
// the routes that ask for it answer the same whatever happens.
void send_account_link(Backend& backend, const Account& account, TokenPurpose purpose);

// The two confirmations, shared by the JSON routes and the pages: {token} and
// {token, password, passwordConfirm}.
boost::asio::awaitable<std::expected<void, ApiError>> confirm_verification(
    Backend& backend, const std::string& client_address, const nlohmann::json& body);
boost::asio::awaitable<std::expected<void, ApiError>> confirm_password_reset(
    Backend& backend, const std::string& client_address, const nlohmann::json& body);

}  // namespace orvane::backend

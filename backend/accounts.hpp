#pragma once

#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "database.hpp"

namespace orvane::backend {

// One row of the auth collection `users`. The hash and the token key never leave the server.
struct Account {
  std::string id;
  std::string email;
  bool email_visibility = false;
  bool verified = false;
  std::string password_hash;
  std::string token_key;
  std::string created;
  std::string updated;
};

enum class CreateAccountError { kEmailTaken, kStorage };

std::string new_token_key();

std::expected<Account, CreateAccountError> create_account(
    Database& db, const std::string& email, const std::string& password_hash, bool email_visibility,
    std::chrono::system_clock::time_point now);
std::optional<Account> find_account_by_id(Database& db, const std::string& id);
std::optional<Account> find_account_by_email(Database& db, const std::string& email);
bool mark_verified(Database& db, const std::string& id, std::chrono::system_clock::time_point now);
// Sets a new password and a new token key: every token issued before stops working.
bool replace_password(Database& db, const std::string& id, const std::string& password_hash,
                      std::chrono::system_clock::time_point now);

// The account as the client library sees it; the e-mail only for its owner or when public.
nlohmann::json account_json(const Account& account, bool is_owner);

}  // namespace orvane::backend

/*
 * Stores and loads the rows of `users`, with outside values passed as bound parameters. Both
 * lookups share one SELECT and one row reader that depend on the same column order. Creating an
 * account and replacing a password each draw a new token key, the secret that the account's tokens
 * are signed with. A lookup gives no account for a failed query just as for a missing row.
 */
#include "accounts.hpp"

#include <sodium.h>

#include "clock.hpp"
#include "schema.hpp"
#include "token.hpp"

namespace orvane::backend {
namespace {

// `find` reads these columns by position, so a column added or moved here needs the same change
// there.
constexpr std::string_view kColumns =
    "SELECT id, email, email_visibility, verified, password_hash, token_key, created, updated "
    "FROM users ";

// `where` becomes part of the SQL and must be fixed text; the caller's value goes through the `?`.
std::optional<Account> find(Database& db, std::string_view where, const std::string& value) {
  auto rows = db.query(std::string(kColumns) + std::string(where), {value});
  if (!rows || rows->empty()) return std::nullopt;
  const auto& r = rows->front();
  // std::get throws if the column holds another type, so text columns must not be NULL.
  auto text = [&](int i) { return std::get<std::string>(r[i]); };
  auto flag = [&](int i) { return std::get<std::int64_t>(r[i]) != 0; };
  return Account{text(0), text(1), flag(2), flag(3), text(4), text(5), text(6), text(7)};
}

}  // namespace

// 256 bits from libsodium's random generator, as text so that they fit a text column.
std::string new_token_key() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  return base64url(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::expected<Account, CreateAccountError> create_account(
    Database& db, const std::string& email, const std::string& password_hash, bool email_visibility,
    std::chrono::system_clock::time_point now) {
  Account account{random_record_id(), email,           email_visibility, false,
                  password_hash,      new_token_key(), iso_time(now),    iso_time(now)};
  auto stmt = db.prepare(
      "INSERT INTO users (id, email, email_visibility, verified, password_hash, token_key, "
      "created, updated) VALUES (?, ?, ?, 0, ?, ?, ?, ?)");
  if (!stmt) return std::unexpected(CreateAccountError::kStorage);
  stmt->bind_all({account.id, account.email, std::int64_t{email_visibility ? 1 : 0},
                  account.password_hash, account.token_key, account.created, account.updated});
  if (!stmt->run()) {
    // The low byte of an extended SQLite code is its primary code: 2067, a unique violation, &
    // 0xff gives 19, SQLITE_CONSTRAINT.
    return std::unexpected((stmt->error_code() & 0xff) == SQLITE_CONSTRAINT
                               ? CreateAccountError::kEmailTaken
                               : CreateAccountError::kStorage);
  }
  return account;
}

std::optional<Account> find_account_by_id(Database& db, const std::string& id) {
  return find(db, "WHERE id = ?", id);
}

std::optional<Account> find_account_by_email(Database& db, const std::string& email) {
  return find(db, "WHERE email = ? COLLATE NOCASE", email);
}

// True says that the statement ran, not that a row had this id.
bool mark_verified(Database& db, const std::string& id, std::chrono::system_clock::time_point now) {
  return db.query("UPDATE users SET verified = 1, updated = ? WHERE id = ?", {iso_time(now), id})
      .has_value();
}

// Hash and token key change in one statement, so the new password is never in force while old
// tokens still pass.
bool replace_password(Database& db, const std::string& id, const std::string& password_hash,
                      std::chrono::system_clock::time_point now) {
  return db
      .query("UPDATE users SET password_hash = ?, token_key = ?, updated = ? WHERE id = ?",
             {password_hash, new_token_key(), iso_time(now), id})
      .has_value();
}

nlohmann::json account_json(const Account& account, bool is_owner) {
  nlohmann::json out = {
      {"collectionId", kUsersCollectionId},
      {"collectionName", kUsersCollectionName},
      {"id", account.id},
      {"email", is_owner || account.email_visibility ? account.email : ""},
      {"emailVisibility", account.email_visibility},
      {"verified", account.verified},
      {"created", account.created},
      {"updated", account.updated},
  };
  return out;
}

}  // namespace orvane::backend

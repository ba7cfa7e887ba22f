/*
 * Stores which account an outside identity signs in to, with the table's constraints, not the
 * functions, keeping the pairs unique.
 */
#include "external_auths.hpp"

namespace orvane::backend {

// ON DELETE CASCADE takes effect only with foreign keys switched on for the connection, as
// Database::open() does.
std::string external_auths_ddl() {
  return "CREATE TABLE IF NOT EXISTS external_auths ("
         " provider TEXT NOT NULL,"
         " subject TEXT NOT NULL,"
         " account TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,"
         " created TEXT NOT NULL,"
         " PRIMARY KEY (provider, subject),"
         " UNIQUE (provider, account));\n";
}

std::expected<std::optional<std::string>, std::string> find_external_auth(
    Database& db, const std::string& provider, const std::string& subject) {
  auto rows = db.query("SELECT account FROM external_auths WHERE provider = ? AND subject = ?",
                       {provider, subject});
  if (!rows) return std::unexpected(rows.error());
  // An unknown identity is an empty optional, not an error.
  if (rows->empty()) return std::optional<std::string>{};
  return sql_text(rows->front()[0]);
}

std::expected<void, std::string> link_external_auth(Database& db, const std::string& provider,
                                                    const std::string& subject,
                                                    const std::string& account_id,
                                                    const std::string& created) {
  // A plain INSERT without a conflict clause: linking an identity twice, or a second one of the
  // same provider to an account, comes back as an error.
  auto rows = db.query(
      "INSERT INTO external_auths (provider, subject, account, created) VALUES (?, ?, ?, ?)",
      {provider, subject, account_id, created});
  if (!rows) return std::unexpected(rows.error());
  return {};
}

}  // namespace orvane::backend

/*
 * Keeps sign-in sessions in a table, each with its user, an expiry in epoch seconds and at most
 * one device. A session starts without a device and can be bound to one once; find_session joins
 * the devices table, so a revoked or deleted device shows at the next lookup. Expired rows are
 * ignored by that lookup and deleted when a new session starts.
 */
#include "sign_in_sessions.hpp"

#include "clock.hpp"

namespace orvane::backend {
namespace {

std::int64_t epoch_seconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

std::string sessions_ddl() {
  // `device` names a devices record but is no foreign key: a deleted device must leave the
  // session pointing at nothing (and so refused), never unbound.
  return "CREATE TABLE IF NOT EXISTS sessions ("
         " id TEXT PRIMARY KEY NOT NULL,"
         " \"user\" TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
         " device TEXT,"
         " expires INTEGER NOT NULL,"
         " created TEXT NOT NULL);\n"
         "CREATE INDEX IF NOT EXISTS sessions_expires ON sessions (expires);\n";
}

std::expected<std::string, std::string> start_session(Database& db, const std::string& owner,
                                                      std::int64_t expires,
                                                      std::chrono::system_clock::time_point now) {
  // The exact opposite of the test in find_session: a session with expiry 100 is already over at
  // second 100 in both.
  if (auto pruned = db.query("DELETE FROM sessions WHERE expires <= ?", {epoch_seconds(now)});
      !pruned) {
    return std::unexpected(pruned.error());
  }
  std::string id = random_record_id();
  auto rows = db.query(
      "INSERT INTO sessions (id, \"user\", device, expires, created) VALUES (?, ?, NULL, ?, ?)",
      {id, owner, expires, iso_time(now)});
  if (!rows) return std::unexpected(rows.error());
  return id;
}

std::expected<void, std::string> extend_session(Database& db, const std::string& session_id,
                                                std::int64_t expires) {
  // An expiry never moves back: 500 stored and 300 given stays 500. An unknown id changes no row
  // and still succeeds.
  auto rows =
      db.query("UPDATE sessions SET expires = max(expires, ?) WHERE id = ?", {expires, session_id});
  if (!rows) return std::unexpected(rows.error());
  return {};
}

std::expected<std::optional<SessionStanding>, std::string> find_session(
    Database& db, const std::string& owner, const std::string& session_id,
    std::chrono::system_clock::time_point now) {
  // The LEFT JOIN keeps the session's row when its device record is gone; otherwise that session
  // would look unknown instead of cut off.
  auto rows = db.query(
      "SELECT s.device, d.id, d.revoked_at, d.revocation_action FROM sessions s "
      "LEFT JOIN devices d ON d.id = s.device "
      "WHERE s.id = ? AND s.\"user\" = ? AND s.expires > ?",
      {session_id, owner, epoch_seconds(now)});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<SessionStanding>{};
  const auto& row = rows->front();
  SessionStanding standing{sql_text(row[0]), std::nullopt};
  if (standing.device_record.empty()) return standing;
  // The session names a device but the join found none, so the record was deleted.
  if (sql_text(row[1]).empty()) {
    standing.cut_off_action = "logout";
  } else if (!sql_text(row[2]).empty()) {
    // Anything but an exact "wipe" becomes "logout", so local data is cleared only on a clear
    // order.
    standing.cut_off_action = sql_text(row[3]) == "wipe" ? "wipe" : "logout";
  }
  return standing;
}

std::expected<void, std::string> bind_session_device(Database& db, const std::string& session_id,
                                                     const std::string& device_record) {
  auto bound = db.query("UPDATE sessions SET device = ? WHERE id = ? AND device IS NULL",
                        {device_record, session_id});
  if (!bound) return std::unexpected(bound.error());
  // No change means the session is already bound or unknown, and then the device's other sessions
  // must stay. The count has to be read before the next statement replaces it.
  if (db.changes() == 0) return {};
  // Lifting a revocation must not bring back the session that was cut off with it.
  auto ended =
      db.query("DELETE FROM sessions WHERE device = ? AND id <> ?", {device_record, session_id});
  if (!ended) return std::unexpected(ended.error());
  return {};
}

}  // namespace orvane::backend

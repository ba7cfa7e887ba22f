/*
 * Reads and writes the `devices` rows, which are keyed by account and device id together.
 * Registration is a single upsert whose RETURNING clause yields the record id, and that id is what
 * mark_device_seen() takes later. Revocation only marks the row; find_device() reports the mark,
 * and a registration may clear it. None of these functions opens a transaction, so a caller that
 * needs several steps to hold together starts one itself.
 */
#include "device_registry.hpp"

#include "clock.hpp"

namespace orvane::backend {

std::expected<std::string, std::string> register_device(Database& db, const std::string& owner,
                                                        const DeviceRegistration& registration,
                                                        bool lift_revocation,
                                                        std::chrono::system_clock::time_point now) {
  std::string stamp = iso_time(now);
  // An empty platform is stored as NULL, and on a refresh it replaces the earlier platform too.
  SqlValue platform = registration.device_platform.empty() ? SqlValue{std::monostate{}}
                                                           : SqlValue{registration.device_platform};
  // The eight plain ? take values 1 to 8, and ?9 names the ninth, the flag as 0 or 1, which is
  // used twice. Keep the value list in this order. On a conflict the fresh random id is discarded
  // and RETURNING gives the id of the existing row; device_name and created are absent from the
  // SET list and so keep their old values.
  auto rows = db.query(
      "INSERT INTO devices (id, \"user\", device_id, device_name, device_platform, last_seen_at, "
      "created, updated) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT (\"user\", device_id) DO UPDATE SET device_platform = excluded.device_platform, "
      "last_seen_at = excluded.last_seen_at, "
      "revoked_at = CASE WHEN ?9 THEN NULL ELSE revoked_at END, "
      "revocation_action = CASE WHEN ?9 THEN NULL ELSE revocation_action END, "
      "updated = excluded.updated RETURNING id",
      {random_record_id(), owner, registration.device_id, registration.device_name, platform, stamp,
       stamp, stamp, std::int64_t{lift_revocation}});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::unexpected("device registration wrote nothing");
  return std::get<std::string>(rows->front().front());
}

std::expected<std::optional<DeviceStanding>, std::string> find_device(
    Database& db, const std::string& owner, const std::string& device_id) {
  auto rows = db.query(
      "SELECT id, revoked_at, revocation_action FROM devices WHERE \"user\" = ? AND device_id = ?",
      {owner, device_id});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<DeviceStanding>{};
  const auto& row = rows->front();
  // A NULL revoked_at reads as "" through sql_text(), so any stamp at all means revoked.
  return DeviceStanding{sql_text(row[0]), !sql_text(row[1]).empty(), sql_text(row[2])};
}

std::expected<void, std::string> mark_device_seen(Database& db, const std::string& record_id,
                                                  std::chrono::system_clock::time_point now) {
  std::string stamp = iso_time(now);
  auto rows = db.query("UPDATE devices SET last_seen_at = ?, updated = ? WHERE id = ?",
                       {stamp, stamp, record_id});
  if (!rows) return std::unexpected(rows.error());
  return {};
}

std::expected<bool, std::string> revoke_device(Database& db, const std::string& owner,
                                               const std::string& device_id,
                                               const std::string& action,
                                               std::chrono::system_clock::time_point now) {
  std::string stamp = iso_time(now);
  auto rows = db.query(
      "UPDATE devices SET revoked_at = ?, revocation_action = ?, updated = ? "
      "WHERE \"user\" = ? AND device_id = ?",
      {stamp, action, stamp, owner, device_id});
  if (!rows) return std::unexpected(rows.error());
  // changes() counts the rows of the connection's latest write, so it has to be read before
  // another one runs. Revoking again matches the row again: it renews the stamp, replaces the
  // action and answers true.
  return db.changes() > 0;
}

}  // namespace orvane::backend

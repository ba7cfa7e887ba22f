#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "database.hpp"

namespace orvane::backend {

// A sign-in session: what one sign-in hands out, carried in its auth token as `sid` and kept
// through refreshes. The first device the session registers is bound to it for good; once that
// device's record is revoked or deleted the session is over, and only a new sign-in gets in again.

struct SessionStanding {
  // The bound device record, empty while the session has registered none.
  std::string device_record;
  // The bound device was revoked or deleted: how its device check tells it to end ("wipe" or
  // "logout").
  std::optional<std::string> cut_off_action;
};

std::string sessions_ddl();

// Starts a session of the account whose tokens expire at `expires` (seconds since the epoch);
// answers its id. Sessions of any account whose tokens have all expired are forgotten here.
std::expected<std::string, std::string> start_session(Database& db, const std::string& owner,
                                                      std::int64_t expires,
                                                      std::chrono::system_clock::time_point now);

// A refresh hands the session a token that lives longer.
std::expected<void, std::string> extend_session(Database& db, const std::string& session_id,
                                                std::int64_t expires);

// The account's session, or nothing when it has no such session (or it expired).
std::expected<std::optional<SessionStanding>, std::string> find_session(
    Database& db, const std::string& owner, const std::string& session_id,
    std::chrono::system_clock::time_point now);

// Binds an unbound session to the device record and ends the sessions bound to it before: a
// device has one sign-in at a time. A bound session keeps its device.
std::expected<void, std::string> bind_session_device(Database& db, const std::string& session_id,
                                                     const std::string& device_record);

}  // namespace orvane::backend

/*
 * Turns the command's words into one device revocation and answers the line to print or an error
 * text. The words are checked in full before the database is opened; then the email leads to the
 * account, and the account id with the device id to the device. Each step returns early on
 * failure, so nothing is revoked unless all the earlier ones succeeded.
 */
#include "revoke_device_command.hpp"

#include <chrono>
#include <filesystem>

#include "accounts.hpp"
#include "device_registry.hpp"
#include "server.hpp"

namespace orvane::backend {

std::expected<std::string, std::string> revoke_device_command(std::span<char* const> args) {
  const std::string usage =
      "usage: orvane-backend revoke-device --data DIR --email EMAIL --device-id ID "
      "[--action wipe|logout]";
  std::filesystem::path data_dir;
  std::string email;
  std::string device_id;
  std::string action = "logout";
  // Words are read as flag and value pairs, so a last flag without a value gives the usage text. A
  // repeated flag keeps its last value.
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return std::unexpected(usage);
    std::string_view flag = args[i];
    std::string value = args[i + 1];
    if (flag == "--data") {
      data_dir = value;
    } else if (flag == "--email") {
      email = value;
    } else if (flag == "--device-id") {
      device_id = value;
    } else if (flag == "--action" && (value == "wipe" || value == "logout")) {
      action = value;
    } else {
      return std::unexpected(usage);
    }
  }
  if (data_dir.empty() || email.empty() || device_id.empty()) return std::unexpected(usage);

  // A mistyped folder must not quietly become a new, empty backend.
  auto file = database_path(data_dir);
  if (!std::filesystem::exists(file))
    return std::unexpected("no backend data in " + data_dir.string());
  auto db = Database::open(file);
  if (!db) return std::unexpected(db.error());
  auto account = find_account_by_email(**db, email);
  if (!account) return std::unexpected("no account " + email);
  auto revoked =
      revoke_device(**db, account->id, device_id, action, std::chrono::system_clock::now());
  if (!revoked) return std::unexpected(revoked.error());
  // The outer result reports a failed call; the inner value tells whether the account had such a
  // device.
  if (!*revoked) return std::unexpected("account " + email + " has no device " + device_id);
  return "revoked device " + device_id + " of " + email + " (" + action + ")";
}

}  // namespace orvane::backend

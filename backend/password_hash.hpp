#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace orvane::backend {

// Argon2id in libsodium's self-describing string form.
std::expected<std::string, std::string> hash_password(std::string_view password);
bool verify_password(std::string_view stored_hash, std::string_view password);
// A hash of no one's password, verified against when the account is unknown, so that an unknown
// address costs the same time as a wrong password.
const std::string& decoy_password_hash();

}  // namespace orvane::backend

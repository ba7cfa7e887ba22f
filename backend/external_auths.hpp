#pragma once

#include <expected>
#include <optional>
#include <string>

#include "database.hpp"

namespace orvane::backend {

// Which account an identity of an OAuth2 provider signs in to: one account per (provider,
// subject), and an account may have one identity per provider.
std::string external_auths_ddl();

std::expected<std::optional<std::string>, std::string> find_external_auth(
    Database& db, const std::string& provider, const std::string& subject);

std::expected<void, std::string> link_external_auth(Database& db, const std::string& provider,
                                                    const std::string& subject,
                                                    const std::string& account_id,
                                                    const std::string& created);

}  // namespace orvane::backend

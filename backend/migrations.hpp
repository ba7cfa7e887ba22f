#pragma once

#include <expected>
#include <string>

#include "database.hpp"

namespace orvane::backend {

// Creates the tables of the accounts and of every record collection when they are missing.
std::expected<void, std::string> migrate(Database& db);

}  // namespace orvane::backend

#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "database.hpp"
#include "http_types.hpp"
#include "schema.hpp"

namespace orvane::backend {

using ColumnValues = std::vector<std::pair<const Field*, SqlValue>>;

// Length of UTF-8 text in code points, as field limits count it.
std::size_t code_points(std::string_view text);
// Without surrounding spaces, tabs and line breaks.
std::string trimmed(std::string_view text);

enum class WriteKind { kCreate, kUpdate };

// Checks a create or update body against the collection's fields and the caller's ownership:
// `user` must be the caller; a relation must name one of the caller's own records. Keys the
// collection does not have are ignored, as the client library's server does.
std::expected<ColumnValues, ApiError> validate_record_body(Database& db, const Collection& c,
                                                           const nlohmann::json& body,
                                                           const std::string& owner,
                                                           WriteKind kind);

}  // namespace orvane::backend

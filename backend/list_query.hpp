#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "database.hpp"
#include "filter_parser.hpp"
#include "schema.hpp"

namespace orvane::backend {

// A piece of SQL built from our own schema names, with every outside value in `params`.
struct SqlFragment {
  std::string sql;
  std::vector<SqlValue> params;
};

// The columns a filter or sort may name: the record's own fields and id, created, updated.
// JSON fields are not among them. Answers the column's schema name, or nothing.
const Field* filterable_field(const Collection& collection, std::string_view name);

std::expected<SqlFragment, std::string> filter_to_sql(const FilterNode& node,
                                                      const Collection& collection,
                                                      std::string_view auth_id);

// "[+-]field" items joined by commas, to an ORDER BY list.
std::expected<std::string, std::string> sort_to_sql(std::string_view sort,
                                                    const Collection& collection);

}  // namespace orvane::backend

#pragma once

#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "database.hpp"
#include "filter_parser.hpp"
#include "http_types.hpp"
#include "schema.hpp"

namespace orvane::backend {

struct ListRequest {
  std::optional<FilterNode> filter;
  std::string order_by;  // from sort_to_sql, may be empty
  std::int64_t page = 1;
  std::int64_t per_page = 30;
  bool skip_total = false;
};

// Every operation is confined to the records of `owner`: the owner rule is part of every
// statement, so another account's record is never read, changed or even confirmed to exist.
class RecordStore {
 public:
  explicit RecordStore(Database& db) : db_(db) {}

  std::expected<nlohmann::json, ApiError> list(const Collection& c, const std::string& owner,
                                               const ListRequest& request);
  std::expected<nlohmann::json, ApiError> view(const Collection& c, const std::string& owner,
                                               const std::string& id);
  std::expected<nlohmann::json, ApiError> create(const Collection& c, const std::string& owner,
                                                 const nlohmann::json& body,
                                                 std::chrono::system_clock::time_point now);
  std::expected<nlohmann::json, ApiError> update(const Collection& c, const std::string& owner,
                                                 const std::string& id, const nlohmann::json& body,
                                                 std::chrono::system_clock::time_point now);
  std::expected<void, ApiError> remove(const Collection& c, const std::string& owner,
                                       const std::string& id);

 private:
  std::string select_columns(const Collection& c) const;
  nlohmann::json row_json(const Collection& c, const std::vector<SqlValue>& row) const;
  Database& db_;
};

}  // namespace orvane::backend

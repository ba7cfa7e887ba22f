#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::backend {

// A value as it crosses the SQLite boundary: every value of a query is bound, never spliced.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt, &sqlite3_finalize) {}

  void bind(int index, const SqlValue& value);
  void bind_all(const std::vector<SqlValue>& values);
  // True while a row is available; an error ends the iteration and is kept in error().
  bool step();
  std::expected<void, std::string> run();

  int columns() const { return sqlite3_column_count(stmt_.get()); }
  std::string_view column_name(int i) const { return sqlite3_column_name(stmt_.get(), i); }
  SqlValue column(int i) const;
  const std::string& error() const { return error_; }
  // The SQLite result code of the last failed step (SQLITE_CONSTRAINT and so on), 0 without one.
  int error_code() const { return error_code_; }

 private:
  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt_;
  std::string error_;
  int error_code_ = 0;
};

class Database {
 public:
  static std::expected<std::unique_ptr<Database>, std::string> open(
      const std::filesystem::path& file);

  std::expected<Statement, std::string> prepare(std::string_view sql);
  std::expected<void, std::string> exec(std::string_view sql);
  // Runs one statement with the values bound and answers all rows.
  std::expected<std::vector<std::vector<SqlValue>>, std::string> query(
      std::string_view sql, const std::vector<SqlValue>& values = {});
  std::int64_t changes() const { return sqlite3_changes64(db_.get()); }

  explicit Database(sqlite3* db) : db_(db, &sqlite3_close_v2) {}

 private:
  std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db_;
};

}  // namespace orvane::backend

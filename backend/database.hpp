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

// A column read as text or as a whole number; any other value reads as "" or 0.
inline std::string sql_text(const SqlValue& value) {
  return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "";
}
inline std::int64_t sql_integer(const SqlValue& value) {
  return std::holds_alternative<std::int64_t>(value) ? std::get<std::int64_t>(value) : 0;
}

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

// BEGIN IMMEDIATE on construction; ROLLBACK on destruction unless commit() succeeded, so every
// early return of a multi-statement change leaves the database as it was.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // False when BEGIN failed (the database is busy past its timeout, or broken).
  bool started() const { return started_; }
  std::expected<void, std::string> commit();

 private:
  Database& db_;
  bool started_ = false;
  bool done_ = false;
};

}  // namespace orvane::backend

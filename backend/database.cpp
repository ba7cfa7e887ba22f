/*
 * Wraps an SQLite connection so that failures come back as std::expected values or flags, not as
 * exceptions. query() is the usual path: prepare() compiles the text, bind_all() fills its
 * parameters, step() walks the rows and column() turns each cell into an SqlValue. exec() skips
 * binding and serves the fixed texts, among them the BEGIN, COMMIT and ROLLBACK of Transaction. A
 * transaction belongs to the connection, so whatever runs through the same Database between its
 * start and its end is part of it.
 */
#include "database.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace orvane::backend {

void Statement::bind(int index, const SqlValue& value) {
  sqlite3_stmt* s = stmt_.get();
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          sqlite3_bind_null(s, index);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          sqlite3_bind_int64(s, index, v);
        } else if constexpr (std::is_same_v<T, double>) {
          sqlite3_bind_double(s, index, v);
        } else {
          // SQLITE_TRANSIENT makes SQLite copy the text, so the value may be gone before step()
          // runs.
          sqlite3_bind_text(s, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
      },
      value);
}

void Statement::bind_all(const std::vector<SqlValue>& values) {
  // SQLite counts parameters from 1: values[0] goes to parameter 1.
  for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) {
    error_code_ = rc;
    // The message belongs to the connection and the next call on it may replace it, so it is
    // copied at once.
    error_ = sqlite3_errmsg(db_);
  }
  return false;
}

std::expected<void, std::string> Statement::run() {
  while (step()) {
  }
  if (error_code_ != 0) return std::unexpected(error_);
  return {};
}

SqlValue Statement::column(int i) const {
  sqlite3_stmt* s = stmt_.get();
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(s, i);
    case SQLITE_NULL:
      return std::monostate{};
    default: {
      auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      // The size is asked after sqlite3_column_text, which may convert the value and so change its
      // length. Passing it on keeps text with embedded zero bytes whole.
      return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    }
  }
}

std::expected<std::unique_ptr<Database>, std::string> Database::open(
    const std::filesystem::path& file) {
  // SQLite creates its files with the process's umask; the database (and its journal files, which
  // take its mode) is made readable by the owner alone first.
  if (int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(file.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Takes the handle before rc is looked at, since SQLite usually hands one out even when opening
  // fails and it must still be closed.
  auto db = std::make_unique<Database>(raw);
  if (rc != SQLITE_OK) {
    return std::unexpected(std::string("cannot open database: ") +
                           (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  }
  // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(raw, 5000);
  // Every table holds what users made and cannot make again (accounts, sources, watch history):
  // a write is acknowledged only once it would survive a power cut.
  if (auto r = db->exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; "
                        "PRAGMA synchronous=FULL;");
      !r) {
    return std::unexpected(r.error());
  }
  return db;
}

std::expected<Statement, std::string> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Compiles the first statement of `sql` only; several at once need exec().
  int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(std::string(sqlite3_errmsg(db_.get())));
  return Statement(db_.get(), stmt);
}

std::expected<void, std::string> Database::exec(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = message ? message : "sqlite error";
    sqlite3_free(message);
    return std::unexpected(error);
  }
  return {};
}

std::expected<std::vector<std::vector<SqlValue>>, std::string> Database::query(
    std::string_view sql, const std::vector<SqlValue>& values) {
  auto stmt = prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind_all(values);
  std::vector<std::vector<SqlValue>> rows;
  while (stmt->step()) {
    std::vector<SqlValue> row;
    for (int i = 0; i < stmt->columns(); ++i) row.push_back(stmt->column(i));
    rows.push_back(std::move(row));
  }
  // step() answers false both at the end and on an error; only the code tells them apart, and rows
  // read before an error are dropped.
  if (stmt->error_code() != 0) return std::unexpected(stmt->error());
  return rows;
}

Transaction::Transaction(Database& db) : db_(db) {
  started_ = db_.exec("BEGIN IMMEDIATE").has_value();
}

Transaction::~Transaction() {
  if (started_ && !done_) (void)db_.exec("ROLLBACK");
}

std::expected<void, std::string> Transaction::commit() {
  if (!started_) return std::unexpected("no transaction");
  auto committed = db_.exec("COMMIT");
  // Set on success alone, so a failed COMMIT is still rolled back by the destructor.
  if (committed) done_ = true;
  return committed;
}

}  // namespace orvane::backend

/*
 * Writes the database schema as one SQL script and runs it in one transaction. The users table is
 * spelled out here, the record tables are generated from the descriptions in record_collections(),
 * and other modules contribute their own statements. The generated statements use IF NOT EXISTS,
 * so they can run at each start; a table that exists stays as it is, and a field added to its
 * description later does not reach it this way.
 */
#include "migrations.hpp"

#include "external_auths.hpp"

#include "schema.hpp"
#include "sign_in_sessions.hpp"
#include "watch_history_store.hpp"

namespace orvane::backend {
namespace {

std::string column_type(const Field& f) {
  switch (f.type) {
    case FieldType::kBool:
      return "INTEGER";
    case FieldType::kNumber:
      return "REAL";
    case FieldType::kRelation:
      // Deleting the referenced record deletes this one as well, on connections where SQLite's
      // foreign key enforcement is on.
      return "TEXT REFERENCES \"" + std::string(f.relation) + "\"(id) ON DELETE CASCADE";
    default:
      return "TEXT";
  }
}

// Built from our own schema constants only; no outside text reaches these statements.
std::string collection_ddl(const Collection& c) {
  std::string table = "\"" + std::string(c.name) + "\"";
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (id TEXT PRIMARY KEY NOT NULL";
  for (const Field& f : c.fields) {
    sql += ", \"" + std::string(f.name) + "\" " + column_type(f);
    if (f.name == "user") sql += " NOT NULL";
  }
  sql += ", created TEXT NOT NULL, updated TEXT NOT NULL);\n";
  // Relies on the collection having a `user` field, as the unique index below does.
  sql += "CREATE INDEX IF NOT EXISTS \"" + std::string(c.name) + "_user\" ON " + table +
         " (\"user\");\n";
  if (c.field("playlist")) {
    sql += "CREATE INDEX IF NOT EXISTS \"" + std::string(c.name) + "_playlist\" ON " + table +
           " (\"playlist\");\n";
  }
  // Uniqueness holds per account: with `url` in the list the index covers ("user", "url"), so two
  // accounts may store the same url but one may not store it twice.
  if (!c.unique.empty()) {
    sql += "CREATE UNIQUE INDEX IF NOT EXISTS \"" + std::string(c.name) + "_unique\" ON " + table +
           " (\"user\"";
    for (auto name : c.unique) sql += ", \"" + std::string(name) + "\"";
    sql += ");\n";
  }
  return sql;
}

}  // namespace

std::expected<void, std::string> migrate(Database& db) {
  // NOCASE also governs the UNIQUE check on email, so addresses that differ only in the case of
  // ASCII letters collide.
  std::string sql =
      "CREATE TABLE IF NOT EXISTS users ("
      " id TEXT PRIMARY KEY NOT NULL,"
      " email TEXT NOT NULL UNIQUE COLLATE NOCASE,"
      " email_visibility INTEGER NOT NULL DEFAULT 0,"
      " verified INTEGER NOT NULL DEFAULT 0,"
      " password_hash TEXT NOT NULL,"
      " token_key TEXT NOT NULL,"
      " created TEXT NOT NULL,"
      " updated TEXT NOT NULL);\n";
  for (const Collection& c : record_collections()) sql += collection_ddl(c);
  sql += watch_history_ddl();
  sql += sessions_ddl();
  sql += external_auths_ddl();
  return db.exec("BEGIN;\n" + sql + "COMMIT;");
}

}  // namespace orvane::backend

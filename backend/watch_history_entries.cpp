/*
 * Stores watch history entries in SQLite, with all SQL text and JSON built from two column
 * descriptions. Each `EntryShape` names a table, its three key columns and its content columns;
 * `EntryTable` joins these into statements and binds the account's id in each one. Content values
 * travel by position, not by name, so the order in the shape ties the select list,
 * `Entry::content`, the insert and the JSON together. A removed entry stays as a row with
 * `deleted_at` set until it is pruned.
 */
#include "watch_history_entries.hpp"

namespace orvane::backend {
namespace {

// Number columns take a short text as well: providers give season and episode numbers as texts.
constexpr std::size_t kNumber = 64;

// The order here is the order of `Entry::content`. A column added here reaches new tables only:
// CREATE TABLE IF NOT EXISTS leaves an existing table as it is, and statements naming the new
// column would then fail. Columns without an explicit overflow drop a text that is too long.
constexpr std::array kRecordContent = {
    ContentColumn{"title", 2048, Overflow::kClamp},
    ContentColumn{"thumbnail", 8192},
    ContentColumn{"last_played_at", 64},
    ContentColumn{"child_id", 512},
    ContentColumn{"child_title", 2048, Overflow::kClamp},
    ContentColumn{"season", kNumber},
    ContentColumn{"episode", kNumber},
    ContentColumn{"status", 32},
    ContentColumn{"completed_at", 64},
    ContentColumn{"position_seconds", kNumber},
    ContentColumn{"duration_seconds", kNumber},
};

constexpr std::array kEpisodeContent = {
    ContentColumn{"title", 2048, Overflow::kClamp},
    ContentColumn{"season", kNumber},
    ContentColumn{"episode", kNumber},
    ContentColumn{"thumbnail", 8192},
    ContentColumn{"last_played_at", 64},
    ContentColumn{"status", 32},
    ContentColumn{"completed_at", 64},
    ContentColumn{"position_seconds", kNumber},
    ContentColumn{"duration_seconds", kNumber},
};

const EntryShape kRecordShape{
    "watch_history_records", {"playlist", "type", "item_id"}, kRecordContent};
// The first two key columns are the playlist and the series, which is what lets `live_under` list
// the episodes of one series.
const EntryShape kEpisodeShape{
    "watch_history_episodes", {"playlist", "series_id", "episode_id"}, kEpisodeContent};

// A quote inside the name is not escaped, so this is for names from the shapes, not for text from
// a request.
std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::string entry_ddl(const EntryShape& shape) {
  // Content columns carry no type, so SQLite keeps each value exactly as it was bound.
  std::string sql = "CREATE TABLE IF NOT EXISTS " + quoted(shape.table) +
                    " (\"user\" TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE";
  for (auto column : shape.key_columns) sql += ", " + quoted(column) + " TEXT NOT NULL";
  for (const auto& column : shape.content_columns) sql += ", " + quoted(column.name);
  // The primary key starts with the user, so two accounts can hold the same entry key. `write`
  // relies on this key to find the row it replaces.
  sql +=
      ", generation INTEGER NOT NULL, revision INTEGER NOT NULL, deleted_at TEXT, PRIMARY KEY "
      "(\"user\"";
  for (auto column : shape.key_columns) sql += ", " + quoted(column);
  return sql + "));\n";
}

}  // namespace

// Answers the number of columns when there is no such column, which is one past the last valid
// index.
std::size_t EntryShape::index_of(std::string_view column) const {
  for (std::size_t i = 0; i < content_columns.size(); ++i) {
    if (content_columns[i].name == column) return i;
  }
  return content_columns.size();
}

const EntryShape& record_shape() { return kRecordShape; }
const EntryShape& episode_shape() { return kEpisodeShape; }

nlohmann::json sql_value_json(const SqlValue& value) {
  return std::visit(
      [](const auto& v) -> nlohmann::json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else {
          return v;
        }
      },
      value);
}

// The entry must hold one content value per column of this shape. The generation is left out of
// the answer, and `deleted_at` is null for a live entry.
nlohmann::json entry_json(const EntryShape& shape, const Entry& entry) {
  nlohmann::json out = nlohmann::json::object();
  for (std::size_t i = 0; i < shape.key_columns.size(); ++i) {
    out[std::string(shape.key_columns[i])] = entry.key[i];
  }
  for (std::size_t i = 0; i < shape.content_columns.size(); ++i) {
    out[std::string(shape.content_columns[i].name)] = sql_value_json(entry.content[i]);
  }
  out["revision"] = entry.revision;
  out["deleted_at"] = entry.deleted_at ? nlohmann::json(*entry.deleted_at) : nlohmann::json();
  return out;
}

// Ends inside the WHERE clause, so a condition added to it has to begin with " AND ".
std::string EntryTable::select_sql() const {
  std::string sql = "SELECT ";
  for (auto column : shape_.key_columns) sql += quoted(column) + ", ";
  for (const auto& column : shape_.content_columns) sql += quoted(column.name) + ", ";
  return sql + "generation, revision, deleted_at FROM " + quoted(shape_.table) +
         " WHERE \"user\" = ?";
}

std::expected<std::vector<Entry>, std::string> EntryTable::select(const std::string& condition,
                                                                  std::vector<SqlValue> params,
                                                                  std::string_view order) {
  // The user's mark comes first in the statement, so its value must come before those of the
  // condition. `order` is pasted in as SQL and may carry a LIMIT as well.
  params.insert(params.begin(), user_);
  auto rows = db_.query(select_sql() + condition + " ORDER BY " + std::string(order), params);
  if (!rows) return std::unexpected(rows.error());
  std::vector<Entry> entries;
  // The row holds 3 key values, the content, then three fixed columns. For records, with 11
  // content columns, generation is at 14, revision at 15 and `deleted_at` at 16; for episodes,
  // with 9, they are at 12, 13 and 14.
  const std::size_t content = shape_.content_columns.size();
  for (auto& row : *rows) {
    Entry entry;
    for (std::size_t i = 0; i < 3; ++i) entry.key[i] = sql_text(row[i]);
    entry.content.assign(row.begin() + 3, row.begin() + 3 + static_cast<std::ptrdiff_t>(content));
    entry.generation = sql_integer(row[3 + content]);
    entry.revision = sql_integer(row[4 + content]);
    if (std::holds_alternative<std::string>(row[5 + content])) {
      entry.deleted_at = std::get<std::string>(row[5 + content]);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Finds tombstones too, so the caller has to ask `live()` before treating the entry as present.
std::expected<std::optional<Entry>, std::string> EntryTable::find(const EntryKey& key) {
  std::string condition;
  for (auto column : shape_.key_columns) condition += " AND " + quoted(column) + " = ?";
  auto found = select(condition, {key[0], key[1], key[2]});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return std::optional<Entry>{};
  return std::move(found->front());
}

std::expected<std::vector<Entry>, std::string> EntryTable::all() { return select("", {}); }

std::expected<std::vector<Entry>, std::string> EntryTable::live_under(const std::string& first,
                                                                      const std::string& second) {
  return select(" AND " + quoted(shape_.key_columns[0]) + " = ? AND " +
                    quoted(shape_.key_columns[1]) + " = ? AND deleted_at IS NULL",
                {first, second});
}

std::expected<std::int64_t, std::string> EntryTable::live_count() {
  auto rows = db_.query(
      "SELECT COUNT(*) FROM " + quoted(shape_.table) + " WHERE \"user\" = ? AND deleted_at IS NULL",
      {user_});
  if (!rows) return std::unexpected(rows.error());
  // A COUNT without grouping answers exactly one row, so `front()` has something to read even for
  // an account with no entries.
  return sql_integer(rows->front().front());
}

// An entry whose time is null or unreadable to SQLite gets a null from `julianday`, and nulls sort
// first, so it is answered before entries with a time. Of equal times, the lower revision wins.
std::expected<std::optional<Entry>, std::string> EntryTable::least_recently_played() {
  // Times are compared as instants, so a time with an offset sorts where it belongs.
  auto found = select(" AND deleted_at IS NULL", {},
                      "julianday(" + quoted(kLastPlayedAt) + "), revision LIMIT 1");
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return std::optional<Entry>{};
  return std::move(found->front());
}

// The column list, the marks and the parameters grow in step and must stay in the same order. The
// old row is replaced whole, not merged: a content value that is null here is null afterwards,
// whatever was stored before.
std::expected<void, std::string> EntryTable::write(const Entry& entry) {
  std::string columns = "\"user\"";
  std::string marks = "?";
  std::vector<SqlValue> params = {user_};
  for (std::size_t i = 0; i < 3; ++i) {
    columns += ", " + quoted(shape_.key_columns[i]);
    marks += ", ?";
    params.push_back(entry.key[i]);
  }
  for (std::size_t i = 0; i < shape_.content_columns.size(); ++i) {
    columns += ", " + quoted(shape_.content_columns[i].name);
    marks += ", ?";
    params.push_back(entry.content[i]);
  }
  columns += ", generation, revision, deleted_at";
  marks += ", ?, ?, ?";
  params.push_back(entry.generation);
  params.push_back(entry.revision);
  params.push_back(entry.deleted_at ? SqlValue{*entry.deleted_at} : SqlValue{});
  auto rows = db_.query("INSERT OR REPLACE INTO " + quoted(shape_.table) + " (" + columns +
                            ") VALUES (" + marks + ")",
                        params);
  if (!rows) return std::unexpected(rows.error());
  return {};
}

// The inner select finds the newest tombstone that is one too many, and it goes with everything
// older. With `keep` 2 and tombstones at revisions 9, 7, 4 and 3, OFFSET 2 lands on 4, so 4 and 3
// are deleted. With `keep` tombstones or fewer it yields null, the comparison is never true and
// nothing is deleted.
std::expected<void, std::string> EntryTable::prune_tombstones(std::int64_t keep) {
  std::string table = quoted(shape_.table);
  auto rows = db_.query("DELETE FROM " + table +
                            " WHERE \"user\" = ? AND deleted_at IS NOT NULL AND revision <= "
                            "(SELECT revision FROM " +
                            table +
                            " WHERE \"user\" = ? AND deleted_at IS NOT NULL "
                            "ORDER BY revision DESC LIMIT 1 OFFSET ?)",
                        {user_, user_, keep});
  if (!rows) return std::unexpected(rows.error());
  return {};
}

std::string watch_history_entry_ddl() { return entry_ddl(kRecordShape) + entry_ddl(kEpisodeShape); }

}  // namespace orvane::backend

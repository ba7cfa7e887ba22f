#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database.hpp"

namespace orvane::backend {

// The two kinds of watch history entry, records (a film or series of a source) and episodes.
// Column names are the wire names, so one description serves the table, the answers and the
// mutation bodies.
// What becomes of a text longer than its column takes.
enum class Overflow {
  kClamp,  // cut to the longest whole-character prefix that fits: a display text
  kDrop,   // stored as absent: a cut value would be wrong, not shorter
};

struct ContentColumn {
  std::string_view name;
  // Longest text kept, in bytes.
  std::size_t max_bytes;
  Overflow overflow = Overflow::kDrop;
};

struct EntryShape {
  std::string_view table;
  std::array<std::string_view, 3> key_columns;
  std::span<const ContentColumn> content_columns;

  std::size_t index_of(std::string_view column) const;
};

const EntryShape& record_shape();   // playlist, type, item_id
const EntryShape& episode_shape();  // playlist, series_id, episode_id

// The column holding the time an entry was last played: what concurrent upserts are decided by.
inline constexpr std::string_view kLastPlayedAt = "last_played_at";

using EntryKey = std::array<std::string, 3>;

struct Entry {
  EntryKey key;
  // In the shape's content order, each value exactly as a client sent it (text, number or null).
  std::vector<SqlValue> content;
  // The history generation the entry was last written in, and its revision then.
  std::int64_t generation = 0;
  std::int64_t revision = 0;
  // Set on a tombstone: the server time of the removal.
  std::optional<std::string> deleted_at;

  bool live() const { return !deleted_at; }
};

nlohmann::json sql_value_json(const SqlValue& value);
nlohmann::json entry_json(const EntryShape& shape, const Entry& entry);

// The entries of one shape that belong to one account; every statement is confined to it.
class EntryTable {
 public:
  EntryTable(Database& db, const EntryShape& shape, std::string user)
      : db_(db), shape_(shape), user_(std::move(user)) {}

  const EntryShape& shape() const { return shape_; }

  std::expected<std::optional<Entry>, std::string> find(const EntryKey& key);
  // Every entry, live and tombstones, oldest revision first.
  std::expected<std::vector<Entry>, std::string> all();
  // Live entries whose first two key columns are these (an episode table's series).
  std::expected<std::vector<Entry>, std::string> live_under(const std::string& first,
                                                            const std::string& second);
  std::expected<std::int64_t, std::string> live_count();
  // The live entry played longest ago, when there is one.
  std::expected<std::optional<Entry>, std::string> least_recently_played();
  // Inserts or replaces the entry under its key.
  std::expected<void, std::string> write(const Entry& entry);
  // Keeps the newest `keep` tombstones.
  std::expected<void, std::string> prune_tombstones(std::int64_t keep);

 private:
  std::expected<std::vector<Entry>, std::string> select(const std::string& condition,
                                                        std::vector<SqlValue> params,
                                                        std::string_view order = "revision");
  std::string select_sql() const;

  Database& db_;
  const EntryShape& shape_;
  std::string user_;
};

// CREATE statements for both tables, built from the shapes.
std::string watch_history_entry_ddl();

}  // namespace orvane::backend

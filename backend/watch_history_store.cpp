/*
 * Decides one client mutation against the account's stored history and keeps the outcome in the
 * database. apply() opens a transaction, looks for an answer already kept under the mutation id,
 * then loads the account and lets a MutationRun decide. The run writes entries directly but raises
 * the generation and revision only in the loaded account, so apply() has to save that account
 * before it commits. An error returns before the commit, while a refusal is saved and committed
 * like an acceptance. snapshot() reads the same tables into lists of live entries and tombstones.
 */
#include "watch_history_store.hpp"

#include "clock.hpp"

namespace orvane::backend {
namespace {

// The defaults are the state of an account without a row, so its first write gets revision 1.
// load_account() fills the fields by position, so their order matters.
struct HistoryAccount {
  std::int64_t generation = 1;
  std::int64_t revision = 0;
  // Server time of the clear that began the current generation.
  std::optional<std::string> cleared_at;
};

template <typename T>
using Result = std::expected<T, std::string>;

Result<void> run(Database& db, std::string_view sql, const std::vector<SqlValue>& params) {
  auto rows = db.query(sql, params);
  if (!rows) return std::unexpected(rows.error());
  return {};
}

// What one part of a mutation (the record or the episode) does to its entry.
struct Plan {
  std::optional<std::vector<SqlValue>> content;  // the entry's new content, when it is written
  bool takes_slot = false;                       // the write adds a live entry
  bool blocked = false;                          // the server's entry stands against it
};

// One mutation being decided inside its transaction.
class MutationRun {
 public:
  // Keeps references to its arguments, so they must outlive the run; apply() creates it and calls
  // decide() in one expression. The time becomes text once, so the tombstones of one run share a
  // removal time.
  MutationRun(Database& db, const WatchHistoryLimits& limits, const std::string& user,
              HistoryAccount& account, const HistoryMutation& m,
              std::chrono::system_clock::time_point now)
      : db_(db),
        limits_(limits),
        user_(user),
        account_(account),
        m_(m),
        now_(iso_time(now)),
        records_(db, record_shape(), user),
        episodes_(db, episode_shape(), user) {}

  // The order of the checks matters: an invalid mutation may lack a key and a clear has none, so
  // both must return before overtaken(), which dereferences the key through sequence_key().
  Result<nlohmann::json> decide() {
    if (m_.generation < account_.generation) return refuse_stale_generation();
    // Adopted before the later checks, so a mutation refused further down still moves the account:
    // at generation 1, a mutation of generation 5 leaves it at 5 either way.
    account_.generation = m_.generation;
    if (!m_.invalid.empty()) return refuse("invalid_value", m_.invalid);
    if (m_.operation == HistoryOperation::kClear) return clear();

    auto stale = overtaken();
    if (!stale) return std::unexpected(stale.error());
    if (*stale) return refuse("stale_sequence");
    auto answer = m_.operation == HistoryOperation::kRemove ? remove() : write_parts();
    if (!answer) return answer;
    if ((*answer)["accepted"] == true) {
      if (auto noted = note_sequence(); !noted) return std::unexpected(noted.error());
    }
    return answer;
  }

 private:
  std::string sequence_key() const { return nlohmann::json(*m_.key).dump(); }

  // With sequence 2 accepted at revision 1, sequence 1 from a client that knows revision 0 is
  // overtaken, but not from one that knows revision 1. A repeated sequence counts as overtaken
  // too.
  Result<bool> overtaken() {
    auto rows = db_.query(
        "SELECT client_sequence, revision FROM watch_history_sequences "
        "WHERE \"user\" = ? AND session_id = ? AND sequence_key = ?",
        {user_, m_.session_id, sequence_key()});
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return false;
    std::int64_t last = sql_integer(rows->front()[0]);
    std::int64_t produced = sql_integer(rows->front()[1]);
    if (m_.client_sequence > last || m_.known_revision >= produced) return false;
    // A kept sequence can outlive its entry, for instance once the tombstone is pruned. With no
    // entry left to protect, the mutation is taken.
    auto entry = records_.find(*m_.key);
    if (!entry) return std::unexpected(entry.error());
    return entry->has_value();
  }

  // Kept with the revision the record then had: the revision a client learns for the key.
  Result<void> note_sequence() {
    auto record = records_.find(*m_.key);
    if (!record) return std::unexpected(record.error());
    std::int64_t revision = *record ? (*record)->revision : 0;
    if (auto noted = run(db_,
                         "INSERT INTO watch_history_sequences (\"user\", session_id, sequence_key, "
                         "client_sequence, revision) VALUES (?, ?, ?, ?, ?) ON CONFLICT DO UPDATE "
                         "SET client_sequence = excluded.client_sequence, "
                         "revision = excluded.revision",
                         {user_, m_.session_id, sequence_key(), m_.client_sequence, revision});
        !noted) {
      return noted;
    }
    // Keeps the rows with the highest revisions: with a limit of 3 and revisions 9, 7, 5 and 2,
    // offset 2 picks 5 and the row at 2 goes. With fewer rows than the limit the subquery gives
    // NULL and nothing is deleted.
    return run(db_,
               "DELETE FROM watch_history_sequences WHERE \"user\" = ? AND revision < "
               "(SELECT revision FROM watch_history_sequences WHERE \"user\" = ? "
               "ORDER BY revision DESC LIMIT 1 OFFSET ?)",
               {user_, user_, limits_.max_sequences - 1});
  }

  // Building an entry uses up a revision, so call it once per entry to be written. write_parts()
  // builds the record first, which gives it the lower number of the two.
  Entry next_entry(const EntryKey& key, std::vector<SqlValue> content) {
    return Entry{key, std::move(content), account_.generation, ++account_.revision, std::nullopt};
  }

  Entry tombstone(const EntryShape& shape, const EntryKey& key, std::int64_t generation) {
    return Entry{key, std::vector<SqlValue>(shape.content_columns.size()), generation,
                 ++account_.revision, now_};
  }

  // Whether content played at the time in `content` is newer than the server's entry.
  bool newer_than(const std::optional<Entry>& existing, const std::vector<SqlValue>& content,
                  const EntryShape& shape) const {
    // An entry of an older generation loses whatever the times say: a play at 11:00 under
    // generation 2 beats a generation 1 tombstone written at 12:00.
    if (!existing || existing->generation < account_.generation) return true;
    auto played = parse_iso_time(sql_text(content[shape.index_of(kLastPlayedAt)]));
    if (existing->live()) {
      auto server_played =
          parse_iso_time(sql_text(existing->content[shape.index_of(kLastPlayedAt)]));
      // A tie goes to the incoming play here, while a play at the exact time of a removal stays
      // removed below. A stored time that cannot be read gives way.
      return !server_played || (played && *played >= *server_played);
    }
    auto removed = parse_iso_time(*existing->deleted_at);
    return !removed || (played && *played > *removed);
  }

  // Works on a copy of the content. The last play time is kept, so a reset entry still compares as
  // played when it was.
  static std::vector<SqlValue> without_progress(const EntryShape& shape,
                                                std::vector<SqlValue> content) {
    for (auto column : {"position_seconds", "duration_seconds", "completed_at"}) {
      content[shape.index_of(column)] = SqlValue{};
    }
    content[shape.index_of("status")] = SqlValue{std::string("in_progress")};
    return content;
  }

  // Decides one part without writing it. A default Plan means nothing to do, and `blocked` means
  // the server's entry wins; write_parts() answers the two differently for a reset. Everything
  // after the upsert branch is the reset.
  Plan plan(const std::optional<Entry>& existing, const std::optional<std::vector<SqlValue>>& sent,
            const EntryShape& shape) const {
    bool live = existing && existing->live();
    if (m_.operation == HistoryOperation::kUpsert) {
      if (!sent) return {};
      if (!newer_than(existing, *sent, shape)) return {.blocked = true};
      return {.content = *sent, .takes_slot = !live};
    }
    // The server's own content is used, not the sent copy, which may be older. This holds for a
    // live entry of any generation; next_entry() then stamps it with the account's.
    if (live) return {.content = without_progress(shape, existing->content)};
    if (existing && existing->generation >= account_.generation) return {.blocked = true};
    if (!sent) return {};
    return {.content = without_progress(shape, *sent), .takes_slot = true};
  }

  // Asked before the write, hence the strict comparison: with a limit of 2, a table with 2 live
  // entries has no room.
  Result<bool> has_room(EntryTable& table, std::int64_t limit) {
    auto count = table.live_count();
    if (!count) return std::unexpected(count.error());
    return *count < limit;
  }

  // Both parts are planned from the entries as found, then slots are freed, then the parts are
  // written. One part is enough for acceptance: if the record is outdated but live and the episode
  // is newer, just the episode is written.
  Result<nlohmann::json> write_parts() {
    auto record = records_.find(*m_.key);
    if (!record) return std::unexpected(record.error());
    std::optional<Entry> episode;
    if (m_.episode_key) {
      auto found = episodes_.find(*m_.episode_key);
      if (!found) return std::unexpected(found.error());
      episode = std::move(*found);
    }
    Plan record_plan = plan(*record, m_.record, record_shape());
    Plan episode_plan = m_.episode ? plan(episode, m_.episode, episode_shape()) : Plan{};
    // A removed series takes no episodes: they would stand without the record they belong to.
    if (record_plan.blocked && !(*record)->live()) episode_plan = {.blocked = true};

    // Records go first because retiring a series also tombstones its episodes, which can free the
    // slot the episode count then looks for.
    for (auto [p, table, limit] : {std::tuple{&record_plan, &records_, limits_.max_records},
                                   std::tuple{&episode_plan, &episodes_, limits_.max_episodes}}) {
      if (!p->takes_slot) continue;
      auto room = has_room(*table, limit);
      if (!room) return std::unexpected(room.error());
      if (*room) continue;
      auto retired = retire_least_recent(*table);
      if (!retired) return std::unexpected(retired.error());
      if (!*retired) return refuse("limit_reached");
    }
    // A reset with no entry to change and no copy to store counts as already done and is accepted.
    if (!record_plan.content && !episode_plan.content) {
      bool nothing_to_do =
          m_.operation == HistoryOperation::kReset && !record_plan.blocked && !episode_plan.blocked;
      return nothing_to_do ? accept() : refuse("outdated");
    }
    if (record_plan.content) {
      if (auto w = records_.write(next_entry(*m_.key, std::move(*record_plan.content))); !w) {
        return std::unexpected(w.error());
      }
    }
    if (episode_plan.content) {
      if (auto w = episodes_.write(next_entry(*m_.episode_key, std::move(*episode_plan.content)));
          !w) {
        return std::unexpected(w.error());
      }
    }
    return accept();
  }

  // Ignores play times and writes the tombstone even where no entry existed, so that an earlier
  // play arriving later from another device is held back.
  Result<nlohmann::json> remove() {
    if (auto w = records_.write(tombstone(record_shape(), *m_.key, account_.generation)); !w) {
      return std::unexpected(w.error());
    }
    if (auto gone = remove_episodes_of(*m_.key, &removed_episodes_); !gone) {
      return std::unexpected(gone.error());
    }
    if (auto pruned = prune(); !pruned) return std::unexpected(pruned.error());
    return accept();
  }

  // A series leaves the history with its episodes, or devices would keep showing them.
  Result<void> remove_episodes_of(const EntryKey& key, nlohmann::json* removed) {
    // The key parts are playlist, type and item id. A null `removed` keeps the tombstones out of
    // the answer.
    if (key[1] != "series") return {};
    auto children = episodes_.live_under(key[0], key[2]);
    if (!children) return std::unexpected(children.error());
    for (const Entry& child : *children) {
      Entry gone = tombstone(episode_shape(), child.key, account_.generation);
      if (auto w = episodes_.write(gone); !w) return w;
      if (removed) removed->push_back(entry_json(episode_shape(), gone));
    }
    return {};
  }

  // The history is a recency list: a full table makes room by retiring the entry played longest
  // ago, as a tombstone so that every device lets it go too. Answers false when nothing is live.
  Result<bool> retire_least_recent(EntryTable& table) {
    auto oldest = table.least_recently_played();
    if (!oldest) return std::unexpected(oldest.error());
    if (!*oldest) return false;
    const EntryKey key = (*oldest)->key;
    if (auto w = table.write(tombstone(table.shape(), key, account_.generation)); !w) {
      return std::unexpected(w.error());
    }
    // The episodes of a retired series are not part of this answer's keys: devices learn of
    // them, with the series, from the next snapshot.
    if (&table == &records_) {
      if (auto gone = remove_episodes_of(key, nullptr); !gone) {
        return std::unexpected(gone.error());
      }
    }
    if (auto pruned = prune(); !pruned) return std::unexpected(pruned.error());
    return true;
  }

  // The tombstones must be written before the generation goes up: stamped with the old one, they
  // lose to a play sent under the new one. Entries that are tombstones already keep their removal
  // time and revision.
  Result<nlohmann::json> clear() {
    for (EntryTable* table : {&records_, &episodes_}) {
      auto entries = table->all();
      if (!entries) return std::unexpected(entries.error());
      for (const Entry& entry : *entries) {
        if (!entry.live()) continue;
        if (auto w = table->write(tombstone(table->shape(), entry.key, account_.generation)); !w) {
          return std::unexpected(w.error());
        }
      }
    }
    ++account_.generation;
    account_.cleared_at = now_;
    if (auto pruned = prune(); !pruned) return std::unexpected(pruned.error());
    return accept();
  }

  Result<void> prune() {
    if (auto p = records_.prune_tombstones(limits_.max_record_tombstones); !p) return p;
    return episodes_.prune_tombstones(limits_.max_episode_tombstones);
  }

  Result<nlohmann::json> accept() { return answer(true, "", ""); }

  // The time of the clear goes with the refusal: a client whose play came after it sends the
  // play again under the new generation instead of losing it.
  Result<nlohmann::json> refuse_stale_generation() {
    auto out = refuse("stale_generation");
    if (out && account_.cleared_at) (*out)["cleared_at"] = *account_.cleared_at;
    return out;
  }

  Result<nlohmann::json> refuse(const std::string& reason, const std::string& message = "") {
    return answer(false, reason, message);
  }

  // The answer carries the server's entries for the mutation's keys as they now stand.
  Result<nlohmann::json> answer(bool accepted, const std::string& reason,
                                const std::string& message) {
    nlohmann::json out = {{"generation", account_.generation}, {"accepted", accepted}};
    if (!reason.empty()) out["reason"] = reason;
    if (!message.empty()) out["message"] = message;
    // Read back from the tables, so callers must finish their writes before they build the answer.
    // A key without an entry leaves its field out instead of sending null.
    if (m_.key) {
      auto record = records_.find(*m_.key);
      if (!record) return std::unexpected(record.error());
      if (*record) out["record"] = entry_json(record_shape(), **record);
    }
    if (m_.episode_key) {
      auto episode = episodes_.find(*m_.episode_key);
      if (!episode) return std::unexpected(episode.error());
      if (*episode) out["episode"] = entry_json(episode_shape(), **episode);
    }
    if (!removed_episodes_.empty()) out["episodes"] = removed_episodes_;
    return out;
  }

  Database& db_;
  const WatchHistoryLimits& limits_;
  const std::string& user_;
  HistoryAccount& account_;
  const HistoryMutation& m_;
  std::string now_;
  EntryTable records_;
  EntryTable episodes_;
  nlohmann::json removed_episodes_ = nlohmann::json::array();
};

// An account never cleared gets a null cleared_at from the left join. A missing row yields the
// defaults and is inserted by the first save.
Result<HistoryAccount> load_account(Database& db, const std::string& user) {
  auto rows = db.query(
      "SELECT a.generation, a.revision, c.cleared_at FROM watch_history_accounts a "
      "LEFT JOIN watch_history_clears c ON c.\"user\" = a.\"user\" WHERE a.\"user\" = ?",
      {user});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return HistoryAccount{};
  const auto& row = rows->front();
  HistoryAccount account{sql_integer(row[0]), sql_integer(row[1]), std::nullopt};
  if (std::holds_alternative<std::string>(row[2]))
    account.cleared_at = std::get<std::string>(row[2]);
  return account;
}

Result<void> save_account(Database& db, const std::string& user, const HistoryAccount& account) {
  if (auto saved = run(db,
                       "INSERT INTO watch_history_accounts (\"user\", generation, revision) "
                       "VALUES (?, ?, ?) ON CONFLICT DO UPDATE SET "
                       "generation = excluded.generation, revision = excluded.revision",
                       {user, account.generation, account.revision});
      !saved || !account.cleared_at) {
    return saved;
  }
  return run(db,
             "INSERT INTO watch_history_clears (\"user\", cleared_at) VALUES (?, ?) "
             "ON CONFLICT DO UPDATE SET cleared_at = excluded.cleared_at",
             {user, *account.cleared_at});
}

}  // namespace

std::expected<nlohmann::json, std::string> WatchHistoryStore::snapshot() {
  auto account = load_account(db_, user_);
  if (!account) return std::unexpected(account.error());
  nlohmann::json out = {{"generation", account->generation}};
  if (account->cleared_at) out["cleared_at"] = *account->cleared_at;
  // Tombstones are listed beside the live entries so that a device can drop what was removed
  // elsewhere.
  for (auto [shape, live_name, gone_name] :
       {std::tuple{&record_shape(), "records", "tombstones"},
        std::tuple{&episode_shape(), "episodes", "episode_tombstones"}}) {
    auto entries = EntryTable(db_, *shape, user_).all();
    if (!entries) return std::unexpected(entries.error());
    nlohmann::json live = nlohmann::json::array();
    nlohmann::json gone = nlohmann::json::array();
    for (const Entry& entry : *entries) {
      (entry.live() ? live : gone).push_back(entry_json(*shape, entry));
    }
    out[live_name] = std::move(live);
    out[gone_name] = std::move(gone);
  }
  return out;
}

std::expected<nlohmann::json, std::string> WatchHistoryStore::apply(
    const HistoryMutation& mutation, std::chrono::system_clock::time_point now) {
  Transaction transaction(db_);
  if (!transaction.started()) return std::unexpected("the database is busy");

  auto given =
      db_.query("SELECT answer FROM watch_history_answers WHERE \"user\" = ? AND mutation_id = ?",
                {user_, mutation.mutation_id});
  if (!given) return std::unexpected(given.error());
  if (!given->empty()) {
    // Parsed without exceptions: damaged text becomes an error here, so the mutation is not
    // decided a second time.
    auto answer = nlohmann::json::parse(sql_text(given->front().front()), nullptr, false);
    if (answer.is_discarded()) return std::unexpected("a kept answer is unreadable");
    return answer;
  }

  auto account = load_account(db_, user_);
  if (!account) return std::unexpected(account.error());
  auto answer = MutationRun(db_, limits_, user_, *account, mutation, now).decide();
  if (!answer) return answer;
  // Must follow decide(), which raised the counters in `account`. Without this the next mutation
  // would hand out the same revisions again.
  if (auto saved = save_account(db_, user_, *account); !saved) {
    return std::unexpected(saved.error());
  }
  if (auto kept = run(db_,
                      "INSERT INTO watch_history_answers (\"user\", mutation_id, answer) "
                      "VALUES (?, ?, ?)",
                      {user_, mutation.mutation_id, answer->dump()});
      !kept) {
    return std::unexpected(kept.error());
  }
  // Keeps the newest rows: with a limit of 3 and ids 4 to 7, offset 2 picks 5 and row 4 goes. A
  // mutation id whose answer is gone is decided afresh if it comes again.
  if (auto pruned = run(db_,
                        "DELETE FROM watch_history_answers WHERE \"user\" = ? AND id < "
                        "(SELECT id FROM watch_history_answers WHERE \"user\" = ? "
                        "ORDER BY id DESC LIMIT 1 OFFSET ?)",
                        {user_, user_, limits_.max_answers - 1});
      !pruned) {
    return std::unexpected(pruned.error());
  }
  if (auto committed = transaction.commit(); !committed) {
    return std::unexpected(committed.error());
  }
  return answer;
}

// The statements here use IF NOT EXISTS, so they can run on a database that has the tables. The
// primary keys are what the ON CONFLICT updates above rely on, and the two indexes match the
// pruning queries, which seek a cutoff by user and id or by user and revision.
std::string watch_history_ddl() {
  return "CREATE TABLE IF NOT EXISTS watch_history_accounts ("
         " \"user\" TEXT PRIMARY KEY NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
         " generation INTEGER NOT NULL, revision INTEGER NOT NULL);\n"
         "CREATE TABLE IF NOT EXISTS watch_history_clears ("
         " \"user\" TEXT PRIMARY KEY NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
         " cleared_at TEXT NOT NULL);\n"
         "CREATE TABLE IF NOT EXISTS watch_history_answers ("
         " id INTEGER PRIMARY KEY,"
         " \"user\" TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
         " mutation_id TEXT NOT NULL, answer TEXT NOT NULL, UNIQUE (\"user\", mutation_id));\n"
         "CREATE INDEX IF NOT EXISTS watch_history_answers_age"
         " ON watch_history_answers (\"user\", id);\n"
         "CREATE TABLE IF NOT EXISTS watch_history_sequences ("
         " \"user\" TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
         " session_id TEXT NOT NULL, sequence_key TEXT NOT NULL,"
         " client_sequence INTEGER NOT NULL, revision INTEGER NOT NULL,"
         " PRIMARY KEY (\"user\", session_id, sequence_key));\n"
         "CREATE INDEX IF NOT EXISTS watch_history_sequences_age"
         " ON watch_history_sequences (\"user\", revision);\n" +
         watch_history_entry_ddl();
}

}  // namespace orvane::backend

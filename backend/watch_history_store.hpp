#pragma once

#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "backend_config.hpp"
#include "database.hpp"
#include "watch_history_mutation.hpp"

namespace orvane::backend {

// One account's watch history: entries, tombstones, its generation and revision counter, the
// answers already given (by mutation id) and the last client sequence of each session and key.
//
// How a mutation is decided, in order:
// 1. A mutation id answered before gets that answer again, whatever the body says now.
// 2. A generation older than the account's is refused: the history was cleared since the client
//    made it. A newer one (a clear this server never saw) becomes the account's generation.
// 3. A mutation that cannot be keyed, or an upsert whose play has no readable time, is refused.
//    Overlong display texts are cut, other overlong values left out (watch_history_mutation).
// 4. A keyed mutation whose client sequence is not above the last one accepted from its session
//    for that key, from a client that has not yet seen what that one produced (its known revision
//    is older), was overtaken by it and is refused. A client whose counters started over after
//    its local state was cleared knows the newer revision, so its mutations are taken.
// 5. "upsert": the record and the episode are each taken when no entry exists, the entry is from
//    an older generation, or its last play is not later (a tombstone: its removal is earlier).
//    "reset": the server's live entry loses its progress; without one the sent copy is stored
//    without progress, unless a removal in this generation stands. "remove": a tombstone, with
//    the series' episodes. "clear": every live entry becomes a tombstone of the old generation
//    and the generation goes up by one; its time is kept and sent with every stale_generation
//    refusal, so a client can tell a play made after the clear from one it covers.
//    A write that needs a slot in a full table first retires the live entry played longest ago
//    (a tombstone; a series takes its episodes along): the history keeps the latest plays.
// Every write takes the account's next revision. Refusals are answers with `accepted` false and
// the server's current entries, never errors, so one mutation cannot stop a client's queue.
class WatchHistoryStore {
 public:
  WatchHistoryStore(Database& db, const WatchHistoryLimits& limits, std::string user)
      : db_(db), limits_(limits), user_(std::move(user)) {}

  // {generation, records, tombstones, episodes, episode_tombstones}.
  std::expected<nlohmann::json, std::string> snapshot();
  std::expected<nlohmann::json, std::string> apply(const HistoryMutation& mutation,
                                                   std::chrono::system_clock::time_point now);

 private:
  Database& db_;
  const WatchHistoryLimits& limits_;
  std::string user_;
};

// CREATE statements for every watch history table.
std::string watch_history_ddl();

}  // namespace orvane::backend

#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http_types.hpp"
#include "watch_history_entries.hpp"

namespace orvane::backend {

enum class HistoryOperation { kUpsert, kReset, kRemove, kClear };

// One POST to "/api/watch-history", read. A body the client could not have meant (not an object,
// no mutation id, an unknown operation, a keyed operation without its key) is refused with 400.
// A mutation that cannot be keyed (an empty or overlong id, an unknown type) or ordered (no
// readable time of its play) is not: `invalid` says why, and the mutation is answered as
// refused, so the client's queue moves on past it. Overlong content is cut or left out instead.
struct HistoryMutation {
  std::string mutation_id;
  HistoryOperation operation = HistoryOperation::kUpsert;
  std::int64_t generation = 0;
  std::int64_t known_revision = 0;
  std::string session_id;
  std::int64_t client_sequence = 0;

  // The record key (playlist_id, type, item_id); absent for "clear".
  std::optional<EntryKey> key;
  // In the record shape's content order, when the body carries a record.
  std::optional<std::vector<SqlValue>> record;
  // The episode key (playlist_id, item_id, episode_state.episode_id) and its content.
  std::optional<EntryKey> episode_key;
  std::optional<std::vector<SqlValue>> episode;

  std::string invalid;
};

std::expected<HistoryMutation, ApiError> parse_history_mutation(const nlohmann::json& body);

}  // namespace orvane::backend

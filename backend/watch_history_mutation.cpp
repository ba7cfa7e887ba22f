/*
 * Turns the JSON body of a watch history change into a `HistoryMutation`. Problems come in two
 * grades: a body of the wrong form ends parsing with an `ApiError` naming the field, while content
 * that cannot be stored is noted in `invalid` and the mutation is still answered. Only the first
 * such note is kept, so each later check runs or writes only while `invalid` is empty. The key is
 * read before the episode, whose own key is built from it.
 */
#include "watch_history_mutation.hpp"

#include <cmath>

#include "clock.hpp"

namespace orvane::backend {
namespace {

constexpr std::size_t kMaxIdBytes = 128;
// The limit also stands as a number in the message of `check_key_part`, so the two change
// together.
constexpr std::size_t kMaxKeyBytes = 512;
// Whole numbers the client keeps exactly (JavaScript numbers).
constexpr double kMaxSafeInteger = 9007199254740991.0;

ApiError malformed(const std::string& field, const std::string& message) {
  ApiError error = bad_body();
  error.data[field] = {{"code", "validation_invalid_value"}, {"message", message}};
  return error;
}

std::expected<std::string, ApiError> read_id(const nlohmann::json& body, const char* field) {
  auto it = body.find(field);
  // The type is tested first because `get_ref` throws on a value that is not a text.
  if (it == body.end() || !it->is_string() || it->get_ref<const std::string&>().empty() ||
      it->get_ref<const std::string&>().size() > kMaxIdBytes) {
    return std::unexpected(malformed(field, "Must be a text of 1 to 128 bytes."));
  }
  return it->get<std::string>();
}

std::expected<std::int64_t, ApiError> read_count(const nlohmann::json& body, const char* field) {
  auto it = body.find(field);
  if (it != body.end() && it->is_number()) {
    // Read as a double so that 3.0 counts as 3, while 2.5 and -1 are refused. The range is checked
    // before the cast, which is undefined for a double that does not fit.
    double value = it->get<double>();
    if (value >= 0 && value <= kMaxSafeInteger && std::trunc(value) == value) {
      return static_cast<std::int64_t>(value);
    }
  }
  return std::unexpected(malformed(field, "Must be a whole number of at least 0."));
}

std::expected<HistoryOperation, ApiError> read_operation(const nlohmann::json& body) {
  auto it = body.find("operation");
  if (it != body.end() && it->is_string()) {
    const auto& name = it->get_ref<const std::string&>();
    if (name == "upsert") return HistoryOperation::kUpsert;
    if (name == "reset") return HistoryOperation::kReset;
    if (name == "remove") return HistoryOperation::kRemove;
    if (name == "clear") return HistoryOperation::kClear;
  }
  return std::unexpected(malformed("operation", "Must be upsert, reset, remove or clear."));
}

// Ids of a key arrive as texts, or as numbers when a provider gave them so; both are kept as text.
std::optional<std::string> key_text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  // A fraction keeps its JSON spelling: 7.0 becomes "7.0", a different key from the "7" that the
  // whole number 7 gives.
  if (value.is_number_float()) return value.dump();
  return std::nullopt;
}

// A key part that cannot be stored makes the content invalid; answers the problem or "".
std::string check_key_part(const std::string& text, const char* field) {
  if (text.empty()) return std::string(field) + " is empty";
  if (text.size() > kMaxKeyBytes) return std::string(field) + " is longer than 512 bytes";
  return "";
}

// Answers nothing for a boolean, an array or an object. A JSON null is a value of its own and
// comes back as an empty `SqlValue`.
std::optional<SqlValue> content_value(const nlohmann::json& value) {
  if (value.is_null()) return SqlValue{};
  if (value.is_string()) return SqlValue{value.get<std::string>()};
  if (value.is_number_integer()) return SqlValue{value.get<std::int64_t>()};
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return SqlValue{static_cast<std::int64_t>(value.get<std::uint64_t>())};
  }
  if (value.is_number()) return SqlValue{value.get<double>()};
  return std::nullopt;
}

// The longest prefix of `text` of at most `max_bytes` that ends on a character boundary.
std::string clamped(std::string text, std::size_t max_bytes) {
  // `text` must be longer than `max_bytes`, as the first byte to be cut is looked at. While that
  // is a UTF-8 continuation byte, the cut would split a character and moves back. "aé" is 61 C3
  // A9: cut to 2 bytes, A9 is a continuation, C3 is not, and "a" remains.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// The shape's content columns from `source`; a missing column is null. A display text too long
// for its column is cut, any other value that cannot be kept is left out: the play itself is what
// the user must not lose, not a poster address or a provider's overlong label.
std::vector<SqlValue> read_content(const nlohmann::json& source, const EntryShape& shape) {
  std::vector<SqlValue> content;
  // Every column adds exactly one value, null if need be, since the values are later found by
  // their position in the shape.
  for (const auto& column : shape.content_columns) {
    auto it = source.find(column.name);
    auto value = it == source.end() ? std::nullopt : content_value(*it);
    if (!value) {
      content.emplace_back();
      continue;
    }
    auto* text = std::get_if<std::string>(&*value);
    if (text && text->size() > column.max_bytes) {
      if (column.overflow == Overflow::kDrop) {
        content.emplace_back();
        continue;
      }
      *text = clamped(std::move(*text), column.max_bytes);
    }
    content.push_back(std::move(*value));
  }
  return content;
}

// `content` must have been read with this same shape. A time sent as a number, or dropped for its
// length, counts as unreadable.
bool has_readable_time(const std::vector<SqlValue>& content, const EntryShape& shape) {
  const auto& value = content[shape.index_of(kLastPlayedAt)];
  return std::holds_alternative<std::string>(value) &&
         parse_iso_time(std::get<std::string>(value)).has_value();
}

// A part that is missing or neither text nor number is malformed; an empty or overlong one, or an
// unknown type, only sets `invalid`. The key is stored even then, so `read_episode` can build on
// it.
std::expected<void, ApiError> read_key(const nlohmann::json& body, HistoryMutation& m) {
  EntryKey key;
  const std::array<const char*, 3> fields = {"playlist_id", "type", "item_id"};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    auto it = body.find(fields[i]);
    auto text = it == body.end() ? std::nullopt : key_text(*it);
    if (!text) return std::unexpected(malformed(fields[i], "Must be a text."));
    key[i] = std::move(*text);
    if (m.invalid.empty()) m.invalid = check_key_part(key[i], fields[i]);
  }
  if (m.invalid.empty() && key[1] != "vod" && key[1] != "series") {
    m.invalid = "type must be vod or series";
  }
  m.key = std::move(key);
  return {};
}

std::expected<void, ApiError> read_episode(const nlohmann::json& body, HistoryMutation& m) {
  auto it = body.find("episode_state");
  if (it == body.end() || it->is_null()) return {};
  if (!it->is_object()) return std::unexpected(malformed("episode_state", "Must be an object."));
  auto id = it->find("episode_id");
  auto text = id == it->end() ? std::nullopt : key_text(*id);
  // The series' item id becomes the second part and the type falls away: {"p1", "series", "42"}
  // with episode "e3" gives {"p1", "42", "e3"}. A missing episode id becomes "" and is then noted
  // as empty.
  EntryKey key = {(*m.key)[0], (*m.key)[2], text.value_or("")};
  if (m.invalid.empty()) m.invalid = check_key_part(key[2], "episode_id");
  if (m.invalid.empty() && (*m.key)[1] != "series") m.invalid = "only a series has episodes";
  m.episode = read_content(*it, episode_shape());
  m.episode_key = std::move(key);
  return {};
}

}  // namespace

std::expected<HistoryMutation, ApiError> parse_history_mutation(const nlohmann::json& body) {
  if (!body.is_object()) return std::unexpected(bad_body());
  HistoryMutation m;
  auto mutation_id = read_id(body, "mutation_id");
  if (!mutation_id) return std::unexpected(mutation_id.error());
  m.mutation_id = std::move(*mutation_id);
  auto operation = read_operation(body);
  if (!operation) return std::unexpected(operation.error());
  m.operation = *operation;
  auto session_id = read_id(body, "session_id");
  if (!session_id) return std::unexpected(session_id.error());
  m.session_id = std::move(*session_id);
  // Each target points into `m`, so the loop fills the three counters in place and stops at the
  // first bad one.
  for (auto [field, target] :
       {std::pair{"generation", &m.generation}, std::pair{"known_revision", &m.known_revision},
        std::pair{"client_sequence", &m.client_sequence}}) {
    auto value = read_count(body, field);
    if (!value) return std::unexpected(value.error());
    *target = *value;
  }
  // A clear concerns no single entry, so its key, record and episode stay unset and such fields in
  // the body are not looked at.
  if (m.operation == HistoryOperation::kClear) return m;

  if (auto key = read_key(body, m); !key) return std::unexpected(key.error());
  // A title alone is enough for a record, with a null time. With neither field the record stays
  // unset, which a reset or remove may do but an upsert may not.
  if (body.contains(kLastPlayedAt) || body.contains("title")) {
    m.record = read_content(body, record_shape());
  }
  if (auto episode = read_episode(body, m); !episode) return std::unexpected(episode.error());

  // Only an upsert needs times, for the record and for the episode if there is one. An earlier
  // problem keeps its message, as this check is then skipped.
  if (m.operation == HistoryOperation::kUpsert && m.invalid.empty()) {
    if (!m.record || !has_readable_time(*m.record, record_shape())) {
      m.invalid = "last_played_at must be an ISO 8601 time";
    } else if (m.episode && !has_readable_time(*m.episode, episode_shape())) {
      m.invalid = "episode_state.last_played_at must be an ISO 8601 time";
    }
  }
  return m;
}

}  // namespace orvane::backend

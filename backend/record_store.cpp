/*
 * Builds and runs the SQL behind the record routes and turns rows into JSON and failures into
 * ApiErrors. Table and column names come from the Collection, while values are bound as
 * parameters, whose order must follow the question marks in the text. create and update send the
 * body through validate_record_body, write the row and then read it back through view, so all
 * three answer in the same shape. select_columns and row_json form a pair: one fixes the column
 * order that the other relies on.
 */
#include "record_store.hpp"

#include <cmath>

#include "clock.hpp"
#include "list_query.hpp"
#include "record_validation.hpp"

namespace orvane::backend {
namespace {

constexpr std::int64_t kMaxPerPage = 1000;

std::string table(const Collection& c) { return "\"" + std::string(c.name) + "\""; }

// Converts a stored value by the field's type. A null field pointer means plain text and serves
// id, created and updated, which are not among the collection's fields.
nlohmann::json value_json(const Field* f, const SqlValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return nullptr;
  FieldType type = f ? f->type : FieldType::kText;
  switch (type) {
    case FieldType::kBool:
      return std::holds_alternative<std::int64_t>(v) && std::get<std::int64_t>(v) != 0;
    case FieldType::kNumber: {
      double d = std::holds_alternative<double>(v) ? std::get<double>(v)
                 : std::holds_alternative<std::int64_t>(v)
                     ? static_cast<double>(std::get<std::int64_t>(v))
                     : 0.0;
      // Validation stores numbers as doubles, so whole ones are turned back into integers: 2.0 is
      // sent as 2 and 2.5 stays as it is. The bound is 2^53, below which a double holds every
      // whole number exactly.
      if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) {
        return static_cast<std::int64_t>(d);
      }
      return d;
    }
    case FieldType::kJson: {
      // With exceptions switched off, text that does not parse comes back as discarded and is
      // answered as null, so one bad row does not fail a whole list.
      auto parsed = nlohmann::json::parse(std::get<std::string>(v), nullptr, false);
      return parsed.is_discarded() ? nlohmann::json(nullptr) : parsed;
    }
    default:
      if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
      return nullptr;
  }
}

// Marks every field of the collection's unique set, since it is their combination that collided
// and not one value alone.
ApiError unique_error(const Collection& c, bool creating) {
  ApiError error{400, creating ? "Failed to create record." : "Failed to update record."};
  for (auto name : c.unique) {
    error.data[std::string(name)] = {{"code", "validation_not_unique"},
                                     {"message", "Value must be unique."}};
  }
  return error;
}

}  // namespace

// The three fixed columns come first and the schema fields follow in order. row_json reads by
// these positions, so a change here needs the same change there.
std::string RecordStore::select_columns(const Collection& c) const {
  std::string sql = "SELECT id, created, updated";
  for (const Field& f : c.fields) sql += ", \"" + std::string(f.name) + "\"";
  return sql + " FROM " + table(c);
}

nlohmann::json RecordStore::row_json(const Collection& c, const std::vector<SqlValue>& row) const {
  nlohmann::json out = {{"collectionId", c.id},
                        {"collectionName", c.name},
                        {"id", value_json(nullptr, row[0])},
                        {"created", value_json(nullptr, row[1])},
                        {"updated", value_json(nullptr, row[2])}};
  for (std::size_t i = 0; i < c.fields.size(); ++i) {
    // Skips id, created and updated: field 0 is in column 3.
    out[std::string(c.fields[i].name)] = value_json(&c.fields[i], row[i + 3]);
  }
  return out;
}

std::expected<nlohmann::json, ApiError> RecordStore::list(const Collection& c,
                                                          const std::string& owner,
                                                          const ListRequest& request) {
  std::string where = " WHERE \"user\" = ?";
  std::vector<SqlValue> params = {owner};
  // The brackets put around the fragment keep the owner rule in force. Without them "a || b" would
  // read as (user AND a) OR b and let other accounts' rows in through b.
  if (request.filter) {
    auto fragment = filter_to_sql(*request.filter, c, owner);
    if (!fragment) return std::unexpected(ApiError{400, "Invalid filter parameter."});
    where += " AND (" + fragment->sql + ")";
    params.insert(params.end(), fragment->params.begin(), fragment->params.end());
  }
  // Zero or less means the default, so 0 gives 30, and 5000 is cut to 1000. The answer reports
  // these adjusted values, not the requested ones.
  std::int64_t per_page = request.per_page <= 0 ? 30 : std::min(request.per_page, kMaxPerPage);
  // The upper bound keeps the offset computed below far from overflowing 64 bits.
  std::int64_t page = std::clamp<std::int64_t>(request.page, 1, 1'000'000'000);

  std::int64_t total_items = -1;
  std::int64_t total_pages = -1;
  if (!request.skip_total) {
    // Runs before the limit and offset are added to params, because this statement has no marks
    // for them.
    auto count = db_.query("SELECT COUNT(*) FROM " + table(c) + where, params);
    if (!count) return std::unexpected(storage_error());
    total_items = std::get<std::int64_t>(count->front().front());
    // Rounds up: 31 items at 30 per page give 60 / 30 = 2 pages, and 0 items give 0.
    total_pages = (total_items + per_page - 1) / per_page;
  }

  std::string sql = select_columns(c) + where + " ORDER BY ";
  if (!request.order_by.empty()) sql += request.order_by + ", ";
  // The rowid settles ties, so records with equal sort values keep one order and are not repeated
  // or lost between pages.
  sql += "rowid ASC LIMIT ? OFFSET ?";
  params.push_back(per_page);
  params.push_back((page - 1) * per_page);
  auto rows = db_.query(sql, params);
  if (!rows) return std::unexpected(storage_error());

  nlohmann::json items = nlohmann::json::array();
  for (const auto& row : *rows) items.push_back(row_json(c, row));
  return nlohmann::json{{"page", page},
                        {"perPage", per_page},
                        {"totalItems", total_items},
                        {"totalPages", total_pages},
                        {"items", std::move(items)}};
}

std::expected<nlohmann::json, ApiError> RecordStore::view(const Collection& c,
                                                          const std::string& owner,
                                                          const std::string& id) {
  auto rows = db_.query(select_columns(c) + " WHERE id = ? AND \"user\" = ?", {id, owner});
  if (!rows) return std::unexpected(storage_error());
  // A missing record and one of another account end up here alike.
  if (rows->empty()) return std::unexpected(not_found());
  return row_json(c, rows->front());
}

std::expected<nlohmann::json, ApiError> RecordStore::create(
    const Collection& c, const std::string& owner, const nlohmann::json& body,
    std::chrono::system_clock::time_point now) {
  if (!c.client_create) return std::unexpected(forbidden());
  auto values = validate_record_body(db_, c, body, owner, WriteKind::kCreate);
  if (!values) return std::unexpected(values.error());
  std::string id = random_record_id();
  std::string stamp = iso_time(now);
  std::string columns = "id, created, updated";
  std::string marks = "?, ?, ?";
  std::vector<SqlValue> params = {id, stamp, stamp};
  // Columns, marks and params grow together in one pass, which keeps each value matched to its
  // column.
  for (auto& [field, value] : *values) {
    columns += ", \"" + std::string(field->name) + "\"";
    marks += ", ?";
    params.push_back(std::move(value));
  }
  auto stmt = db_.prepare("INSERT INTO " + table(c) + " (" + columns + ") VALUES (" + marks + ")");
  if (!stmt) return std::unexpected(storage_error());
  stmt->bind_all(params);
  if (!stmt->run()) {
    // SQLite keeps the primary result code in the low byte and details above it, so the mask
    // recognises every kind of constraint failure.
    if ((stmt->error_code() & 0xff) == SQLITE_CONSTRAINT) {
      return std::unexpected(unique_error(c, true));
    }
    return std::unexpected(storage_error());
  }
  return view(c, owner, id);
}

std::expected<nlohmann::json, ApiError> RecordStore::update(
    const Collection& c, const std::string& owner, const std::string& id,
    const nlohmann::json& body, std::chrono::system_clock::time_point now) {
  // The record must be the caller's before the body is even looked at.
  if (auto existing = view(c, owner, id); !existing) return existing;
  auto values = validate_record_body(db_, c, body, owner, WriteKind::kUpdate);
  if (!values) return std::unexpected(values.error());
  // Starting with the time stamp keeps the SET list from being empty: a body of {} is valid and
  // only moves updated.
  std::string assignments = "updated = ?";
  std::vector<SqlValue> params = {iso_time(now)};
  for (auto& [field, value] : *values) {
    assignments += ", \"" + std::string(field->name) + "\" = ?";
    params.push_back(std::move(value));
  }
  // The id and owner are bound last because their marks stand in the WHERE clause, after the
  // assignments.
  params.push_back(id);
  params.push_back(owner);
  auto stmt =
      db_.prepare("UPDATE " + table(c) + " SET " + assignments + " WHERE id = ? AND \"user\" = ?");
  if (!stmt) return std::unexpected(storage_error());
  stmt->bind_all(params);
  if (!stmt->run()) {
    if ((stmt->error_code() & 0xff) == SQLITE_CONSTRAINT) {
      return std::unexpected(unique_error(c, false));
    }
    return std::unexpected(storage_error());
  }
  return view(c, owner, id);
}

std::expected<void, ApiError> RecordStore::remove(const Collection& c, const std::string& owner,
                                                  const std::string& id) {
  auto stmt = db_.prepare("DELETE FROM " + table(c) + " WHERE id = ? AND \"user\" = ?");
  if (!stmt) return std::unexpected(storage_error());
  stmt->bind_all({id, owner});
  if (!stmt->run()) return std::unexpected(storage_error());
  // Deleting nothing is no error to SQLite, so the row count decides whether the record existed
  // for this owner. It must be read before another statement changes it.
  if (db_.changes() == 0) return std::unexpected(not_found());
  return {};
}

}  // namespace orvane::backend

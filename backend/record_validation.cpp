/*
 * Checks a submitted body against a collection's fields and converts it into the column values
 * that RecordStore writes. validate_record_body walks the schema, and field_value picks the check
 * for each field's type and returns either a SqlValue or a FieldProblem. Problems are gathered per
 * field, so a client sees all of them in one answer. The database is used only to look up related
 * records; nothing is written here.
 */
#include "record_validation.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvane::backend {
namespace {

struct FieldProblem {
  std::string code;
  std::string message;
};

std::string number_text(const nlohmann::json& v) {
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  return v.dump();
}

// Works in a fixed order: to text, trim, blank check, length, choices. A blank optional field
// becomes NULL and skips the last two, so a minimum length does not make a field required.
std::expected<SqlValue, FieldProblem> text_value(const Field& f, const nlohmann::json& v) {
  std::string text;
  if (v.is_string()) {
    text = v.get<std::string>();
  } else if (v.is_number()) {
    // Provider ids arrive as numbers as often as texts; they are kept as text.
    text = number_text(v);
  } else {
    return std::unexpected(FieldProblem{"validation_invalid_type", "Must be a text."});
  }
  if (f.trim) text = trimmed(text);
  if (text.empty()) {
    if (f.required) return std::unexpected(FieldProblem{"validation_required", "Cannot be blank."});
    return SqlValue{std::monostate{}};
  }
  // Lengths are counted in characters, not bytes, so accented letters do not use up the limit
  // faster.
  std::size_t length = code_points(text);
  if (length < f.min_length || length > f.max_length) {
    return std::unexpected(FieldProblem{"validation_length_out_of_range",
                                        "Must be between " + std::to_string(f.min_length) +
                                            " and " + std::to_string(f.max_length) +
                                            " characters."});
  }
  if (!f.choices.empty() &&
      std::find(f.choices.begin(), f.choices.end(), text) == f.choices.end()) {
    return std::unexpected(FieldProblem{"validation_invalid_value", "Invalid value " + text + "."});
  }
  return SqlValue{std::move(text)};
}

std::expected<SqlValue, FieldProblem> number_value(const nlohmann::json& v) {
  double value = 0;
  if (v.is_number()) {
    value = v.get<double>();
  } else if (v.is_string()) {
    // Providers send counts as texts ("5"); an empty text is no value.
    auto text = v.get<std::string>();
    if (text.empty()) return SqlValue{std::monostate{}};
    // The whole text must be a number: "5" and "2.5" pass, while "5x" and " 5" do not.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
      return std::unexpected(FieldProblem{"validation_invalid_number", "Must be a number."});
    }
  } else {
    return std::unexpected(FieldProblem{"validation_invalid_number", "Must be a number."});
  }
  // Needed for texts, since from_chars also accepts "inf" and "nan".
  if (!std::isfinite(value)) {
    return std::unexpected(FieldProblem{"validation_invalid_number", "Must be a finite number."});
  }
  return SqlValue{value};
}

std::expected<SqlValue, FieldProblem> relation_value(Database& db, const Field& f,
                                                     const nlohmann::json& v,
                                                     const std::string& owner) {
  if (!v.is_string()) {
    return std::unexpected(FieldProblem{"validation_invalid_type", "Must be a record id."});
  }
  auto id = v.get<std::string>();
  // The only account a record may point to is the caller's own, so comparing ids is enough and no
  // query is run.
  if (f.relation == "users") {
    if (id != owner) {
      return std::unexpected(
          FieldProblem{"validation_invalid_owner", "Must be the signed-in account."});
    }
    return SqlValue{id};
  }
  // Another account's record is answered exactly like one that does not exist.
  auto rows =
      db.query("SELECT 1 FROM \"" + std::string(f.relation) + "\" WHERE id = ? AND \"user\" = ?",
               {id, owner});
  if (!rows || rows->empty()) {
    return std::unexpected(
        FieldProblem{"validation_missing_rel_records",
                     "Failed to find all relation records with the provided ids."});
  }
  return SqlValue{id};
}

std::expected<SqlValue, FieldProblem> field_value(Database& db, const Field& f,
                                                  const nlohmann::json& v,
                                                  const std::string& owner) {
  if (v.is_null()) {
    // A relation refuses null even when it is not marked as required.
    if (f.required || f.type == FieldType::kRelation) {
      return std::unexpected(FieldProblem{"validation_required", "Cannot be blank."});
    }
    return SqlValue{std::monostate{}};
  }
  switch (f.type) {
    case FieldType::kText:
    case FieldType::kDate:
      return text_value(f, v);
    case FieldType::kBool:
      if (!v.is_boolean()) {
        return std::unexpected(FieldProblem{"validation_invalid_bool", "Must be true or false."});
      }
      return SqlValue{std::int64_t{v.get<bool>() ? 1 : 0}};
    case FieldType::kNumber:
      return number_value(v);
    case FieldType::kJson: {
      auto text = v.dump();
      // For JSON the limit applies to the serialised text in bytes, unlike the character count
      // used for texts.
      if (text.size() > f.max_length) {
        return std::unexpected(FieldProblem{"validation_json_size_limit", "Too large."});
      }
      return SqlValue{std::move(text)};
    }
    case FieldType::kRelation:
      return relation_value(db, f, v, owner);
  }
  return SqlValue{std::monostate{}};
}

}  // namespace

// Counts the bytes that do not continue a UTF-8 sequence (those not of the form 10xxxxxx), so "é"
// with its two bytes counts as one.
std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string trimmed(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The result holds pointers to the collection's fields, so the collection must outlive it. Body
// keys the schema does not know are ignored, since the loop goes over the fields and not over the
// body.
std::expected<ColumnValues, ApiError> validate_record_body(Database& db, const Collection& c,
                                                           const nlohmann::json& body,
                                                           const std::string& owner,
                                                           WriteKind kind) {
  const bool creating = kind == WriteKind::kCreate;
  ApiError error{400, creating ? "Failed to create record." : "Failed to update record."};
  if (!body.is_object()) return std::unexpected(bad_body());
  ColumnValues values;
  for (const Field& f : c.fields) {
    auto it = body.find(f.name);
    bool present = it != body.end();
    if (!present) {
      // A new record without an owner gets the caller, which is also what lets the store read it
      // back afterwards. On update, an absent field is left as it is.
      if (creating && f.name == "user") {
        values.emplace_back(&f, owner);
      } else if (creating && f.required) {
        error.data[f.name] = {{"code", "validation_required"}, {"message", "Cannot be blank."}};
      }
      continue;
    }
    // An empty list of updatable fields means that all of them may change.
    bool updatable = c.updatable.empty() ||
                     std::find(c.updatable.begin(), c.updatable.end(), f.name) != c.updatable.end();
    // The owner field is let through on update so that naming another account reaches the
    // ownership check and ends as a 403, and not as a 400 for a locked field.
    if (f.server_only || (!creating && !updatable && f.name != "user")) {
      error.data[f.name] = {{"code", "validation_not_allowed"},
                            {"message", "This field cannot be changed."}};
      continue;
    }
    auto value = field_value(db, f, *it, owner);
    if (!value) {
      error.data[f.name] = {{"code", value.error().code}, {"message", value.error().message}};
      continue;
    }
    values.emplace_back(&f, std::move(*value));
  }
  if (!error.data.empty()) {
    // Naming another account as the owner is refused outright, not a form mistake.
    if (error.data.contains("user") && error.data["user"]["code"] == "validation_invalid_owner") {
      return std::unexpected(forbidden());
    }
    return std::unexpected(error);
  }
  return values;
}

}  // namespace orvane::backend

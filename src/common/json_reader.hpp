#pragma once

// Strict JSON reading with the messages the front end and the stored files have always been
// answered with ("invalid type: integer `5`, expected a string", "missing field `src`", ...).
//
// Parsed objects keep every member in document order, a repeated key included, so that the
// reader of a record or a map can refuse the repetition ("duplicate field `{}`") instead of one
// value silently winning. Lookups on such an object see the first occurrence.

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvane::common {

// Insertion-ordered, so answers and events keep the field order their records declare.
using Json = nlohmann::ordered_json;

// Parses one JSON text (no comments, nothing after the value).
std::expected<Json, std::string> parse_json(std::string_view text);

// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"",
// "sequence" or "map": how a value is named in a reader message.
std::string describe_json_value(const Json& value);

// "invalid type: {described value}, expected {expected}".
std::string invalid_type(const Json& value, std::string_view expected);

// "invalid value: {described value}, expected {expected}".
std::string invalid_value(const Json& value, std::string_view expected);

// "duplicate field `{key}`".
std::string duplicate_field(std::string_view key);

// "missing field `{key}`".
std::string missing_field(std::string_view key);

// The key that occurs twice in an object, if any.
std::optional<std::string_view> repeated_key(const Json& object);

// JsonReader<T>::read(value) reads a T or answers the reader message; JsonReader<T>::kExpected
// is what a wrong value is told it should have been. Records get their reader from
// record_reader.hpp.
template <class T, class = void>
struct JsonReader;

template <class T>
std::expected<T, std::string> read_json(const Json& value) {
  return JsonReader<T>::read(value);
}

template <>
struct JsonReader<std::string> {
  static constexpr std::string_view kExpected = "a string";
  static std::expected<std::string, std::string> read(const Json& value);
};

template <>
struct JsonReader<bool> {
  static constexpr std::string_view kExpected = "a boolean";
  static std::expected<bool, std::string> read(const Json& value);
};

template <>
struct JsonReader<std::uint64_t> {
  static constexpr std::string_view kExpected = "u64";
  static std::expected<std::uint64_t, std::string> read(const Json& value);
};

template <>
struct JsonReader<std::int64_t> {
  static constexpr std::string_view kExpected = "i64";
  static std::expected<std::int64_t, std::string> read(const Json& value);
};

template <>
struct JsonReader<double> {
  static constexpr std::string_view kExpected = "f64";
  static std::expected<double, std::string> read(const Json& value);
};

// Absent or null is none; anything else must be a T.
template <class T>
struct JsonReader<std::optional<T>> {
  static std::expected<std::optional<T>, std::string> read(const Json& value) {
    if (value.is_null()) return std::optional<T>{};
    auto item = JsonReader<T>::read(value);
    if (!item) return std::unexpected(std::move(item.error()));
    return std::optional<T>{std::move(*item)};
  }
};

template <class T>
struct JsonReader<std::vector<T>> {
  static constexpr std::string_view kExpected = "a sequence";
  static std::expected<std::vector<T>, std::string> read(const Json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, kExpected));
    std::vector<T> items;
    items.reserve(value.size());
    for (const auto& element : value) {
      auto item = JsonReader<T>::read(element);
      if (!item) return std::unexpected(std::move(item.error()));
      items.push_back(std::move(*item));
    }
    return items;
  }
};

template <class T>
struct JsonReader<std::map<std::string, T>> {
  static constexpr std::string_view kExpected = "a map";
  static std::expected<std::map<std::string, T>, std::string> read(const Json& value) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, kExpected));
    if (auto key = repeated_key(value)) return std::unexpected(duplicate_field(*key));
    std::map<std::string, T> entries;
    for (const auto& [key, element] : value.items()) {
      auto item = JsonReader<T>::read(element);
      if (!item) return std::unexpected(std::move(item.error()));
      entries.emplace(key, std::move(*item));
    }
    return entries;
  }
};

}  // namespace orvane::common

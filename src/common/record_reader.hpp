#pragma once

// Declarative readers for records. A record type declares its fields once, next to the type:
//
//   struct DevicePairingState {
//     std::optional<std::string> device_id;
//     ...
//   };
//   constexpr auto record_schema(std::type_identity<DevicePairingState>) {
//     return common::declare_record<DevicePairingState>(
//         "DevicePairingState", common::field("deviceId", &DevicePairingState::device_id), ...);
//   }
//
// and read_json<DevicePairingState>(value) reads it. A field whose member is a std::optional
// may be absent or null; a defaulted_field may be absent and keeps its member's default then;
// every other field is required. The record is read from an object (unknown keys ignored, a
// declared key given twice refused) or from an array holding its fields in declaration order
// (defaulted fields at the end may be left out).
//
// Types written as one of a few fixed strings declare their variants the same way:
//
//   constexpr auto variant_schema(std::type_identity<NativeLiveSurfaceMode>) {
//     return common::declare_variants<NativeLiveSurfaceMode>(
//         std::pair{"preview", NativeLiveSurfaceMode::preview}, ...);
//   }

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/json_reader.hpp"

namespace orvane::common {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class Record, class Member>
struct Field {
  std::string_view key;
  Member Record::*member;
  bool required;
  bool defaulted;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member) {
  return {key, member, !IsOptional<Member>::value, false};
}

// Absent: the member keeps the value the record is built with. Present: read as its type
// reads it, so null is refused unless the type takes null.
template <class Record, class Member>
constexpr Field<Record, Member> defaulted_field(std::string_view key, Member Record::*member) {
  return {key, member, false, true};
}

template <class Record, class... Fields>
struct RecordSchema {
  std::string_view name;
  std::tuple<Fields...> fields;
  static constexpr std::size_t kFieldCount = sizeof...(Fields);

  std::expected<Record, std::string> read(const Json& value) const {
    if (value.is_object()) return read_object(value);
    if (value.is_array()) return read_array(value);
    return std::unexpected(invalid_type(value, expected_text()));
  }

  // "struct {Name}", the text a value of the wrong kind is told.
  std::string expected_text() const { return "struct " + std::string(name); }

 private:
  std::expected<Record, std::string> read_object(const Json& object) const {
    Record record{};
    bool seen[kFieldCount > 0 ? kFieldCount : 1] = {};
    for (const auto& [key, element] : object.items()) {
      std::optional<std::string> error;
      bool matched = false;
      for_each_field([&]<std::size_t I>(const auto& declared) {
        if (matched || error || declared.key != key) return;
        matched = true;
        if (seen[I]) {
          error = duplicate_field(declared.key);
          return;
        }
        seen[I] = true;
        if (auto failure = read_into(record, declared, element)) error = std::move(failure);
      });
      if (error) return std::unexpected(std::move(*error));
    }
    std::optional<std::string> missing;
    for_each_field([&]<std::size_t I>(const auto& declared) {
      if (!missing && !seen[I] && declared.required) missing = missing_field(declared.key);
    });
    if (missing) return std::unexpected(std::move(*missing));
    return record;
  }

  std::expected<Record, std::string> read_array(const Json& array) const {
    Record record{};
    std::optional<std::string> error;
    for_each_field([&]<std::size_t I>(const auto& declared) {
      if (error) return;
      if (I >= array.size()) {
        if (declared.defaulted) return;
        error = "invalid length " + std::to_string(I) + ", expected " + expected_text() + " with " +
                std::to_string(kFieldCount) + " elements";
        return;
      }
      if (auto failure = read_into(record, declared, array[I])) error = std::move(failure);
    });
    if (error) return std::unexpected(std::move(*error));
    if (array.size() > kFieldCount) {
      return std::unexpected("invalid length " + std::to_string(array.size()) +
                             ", expected fewer elements in array");
    }
    return record;
  }

  template <class Member>
  static std::optional<std::string> read_into(Record& record, const Field<Record, Member>& declared,
                                              const Json& element) {
    auto value = read_json<Member>(element);
    if (!value) return std::move(value.error());
    record.*declared.member = std::move(*value);
    return std::nullopt;
  }

  template <class Visit>
  void for_each_field(Visit&& visit) const {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (visit.template operator()<I>(std::get<I>(fields)), ...);
    }
    (std::index_sequence_for<Fields...>{});
  }
};

template <class Record, class... Fields>
constexpr RecordSchema<Record, Fields...> declare_record(std::string_view name, Fields... fields) {
  return {name, std::tuple<Fields...>{fields...}};
}

// A type is a record when record_schema(std::type_identity<T>) is found beside it.
template <class T>
concept RecordType = requires {
  record_schema(std::type_identity<T>{});
};

template <RecordType T>
struct JsonReader<T> {
  static std::expected<T, std::string> read(const Json& value) {
    return record_schema(std::type_identity<T>{}).read(value);
  }
};

template <class Enum, std::size_t N>
struct VariantSchema {
  std::pair<std::string_view, Enum> variants[N];

  std::expected<Enum, std::string> read(const Json& value) const {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "string or map"));
    const auto& name = value.get_ref<const std::string&>();
    for (const auto& [variant, enumerator] : variants) {
      if (variant == name) return enumerator;
    }
    return std::unexpected("unknown variant `" + name + "`, " + expected_text());
  }

 private:
  // "expected `a`", "expected `a` or `b`", "expected one of `a`, `b`, `c`".
  std::string expected_text() const {
    if constexpr (N == 1) {
      return "expected `" + std::string(variants[0].first) + "`";
    } else if constexpr (N == 2) {
      return "expected `" + std::string(variants[0].first) + "` or `" +
             std::string(variants[1].first) + "`";
    } else {
      std::string text = "expected one of ";
      for (std::size_t i = 0; i < N; ++i) {
        text += (i == 0 ? "`" : ", `") + std::string(variants[i].first) + "`";
      }
      return text;
    }
  }
};

template <class Enum, class... Names>
constexpr VariantSchema<Enum, sizeof...(Names)> declare_variants(
    std::pair<Names, Enum>... variants) {
  return {{std::pair<std::string_view, Enum>(variants.first, variants.second)...}};
}

// A type is read from one of its variant names when variant_schema(std::type_identity<T>) is
// found beside it.
template <class T>
concept VariantType = requires {
  variant_schema(std::type_identity<T>{});
};

template <VariantType T>
struct JsonReader<T> {
  static std::expected<T, std::string> read(const Json& value) {
    return variant_schema(std::type_identity<T>{}).read(value);
  }
};

}  // namespace orvane::common

#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace orvane::backend {

enum class FieldType { kText, kBool, kNumber, kJson, kDate, kRelation };

struct Field {
  std::string_view name;
  FieldType type = FieldType::kText;
  bool required = false;
  // Text length limits in characters (code points); 0 means none below.
  std::size_t min_length = 0;
  std::size_t max_length = 2048;
  bool trim = false;
  std::span<const std::string_view> choices = {};
  // For relations: the collection whose record the value must name (and the caller must own).
  std::string_view relation = {};
  // Fields the server alone writes (a device's last sighting, its revocation).
  bool server_only = false;
};

struct Collection {
  std::string_view name;
  std::string_view id;
  std::span<const Field> fields;
  bool client_create = true;
  // When not empty, the only fields an update may carry.
  std::span<const std::string_view> updatable = {};
  // Column groups that must be unique together (besides the owner, which is always part).
  std::span<const std::string_view> unique = {};

  const Field* field(std::string_view field_name) const;
};

// Every record collection of the backend; every record belongs to one user (its `user` field).
std::span<const Collection> record_collections();
const Collection* find_collection(std::string_view name);

inline constexpr std::string_view kUsersCollectionId = "col_users";
inline constexpr std::string_view kUsersCollectionName = "users";

}  // namespace orvane::backend

/*
 * Describes the record collections as constant tables and looks them up by name. Each collection
 * points to its field list and name groups through spans, so those arrays need static storage. The
 * lookups answer pointers into the same tables, which stay valid for the whole run and must not be
 * freed.
 */
#include "schema.hpp"

#include <array>

namespace orvane::backend {
namespace {

constexpr std::array<std::string_view, 5> kSourceKinds = {"m3u", "xstream", "jellyfin", "emby",
                                                          "plex"};
constexpr std::array<std::string_view, 3> kContentTypes = {"live", "vod", "series"};

// Each field list below starts with this owner relation. Its target "users" is not in
// kCollections, so find_collection("users") answers null.
constexpr Field kOwner{.name = "user", .type = FieldType::kRelation, .relation = "users"};
constexpr Field kPlaylistRef{
    .name = "playlist", .type = FieldType::kRelation, .required = true, .relation = "playlists"};

// Members left out take the defaults of Field: optional text of at most 2048 characters. Fields
// that need another limit state it, such as `url` with 8192.
constexpr std::array kPlaylistFields = {
    kOwner,
    Field{.name = "name", .required = true, .max_length = 255, .trim = true},
    Field{.name = "url", .required = true, .max_length = 8192},
    Field{.name = "type", .required = true, .choices = kSourceKinds},
    Field{.name = "enabled", .type = FieldType::kBool},
    Field{.name = "username", .max_length = 1024},
    Field{.name = "password", .max_length = 8192},
    Field{.name = "epg_url", .max_length = 8192},
    Field{.name = "expires", .max_length = 64},
    Field{.name = "max_streams", .type = FieldType::kNumber},
    Field{.name = "current_streams", .type = FieldType::kNumber},
    Field{.name = "channels", .type = FieldType::kNumber},
    Field{.name = "movies", .type = FieldType::kNumber},
    Field{.name = "series", .type = FieldType::kNumber},
};

constexpr std::array kFavoriteFields = {
    kOwner,
    kPlaylistRef,
    Field{.name = "stream_id", .required = true, .max_length = 512},
    Field{.name = "type", .required = true, .choices = kContentTypes},
    Field{.name = "name", .max_length = 1024},
    Field{.name = "thumbnail", .max_length = 8192},
};

constexpr std::array kDisplayPrefFields = {
    kOwner,
    kPlaylistRef,
    Field{.name = "settings", .type = FieldType::kJson, .max_length = 16384},
};
// Together with the owner this means one settings record per user and playlist.
constexpr std::array<std::string_view, 1> kDisplayPrefUnique = {"playlist"};

constexpr std::array kCategoryPrefFields = {
    kOwner,
    kPlaylistRef,
    Field{.name = "type", .required = true, .choices = kContentTypes},
    Field{.name = "category_id", .required = true, .max_length = 512},
    Field{.name = "hidden", .type = FieldType::kBool},
    Field{.name = "sort_order", .type = FieldType::kNumber},
};
// The three names form one group, not three separate rules: category "5" may exist under both
// "live" and "vod" of the same playlist, but not twice under "live".
constexpr std::array<std::string_view, 3> kCategoryPrefUnique = {"playlist", "type", "category_id"};

// Apart from the owner, `device_name` is the one field here not marked as written by the server
// alone, which agrees with kDeviceUpdatable.
constexpr std::array kDeviceFields = {
    kOwner,
    Field{.name = "device_id", .required = true, .max_length = 128, .server_only = true},
    Field{
        .name = "device_name", .required = true, .min_length = 1, .max_length = 100, .trim = true},
    Field{.name = "device_platform", .max_length = 64, .server_only = true},
    Field{.name = "last_seen_at", .type = FieldType::kDate, .server_only = true},
    Field{.name = "revoked_at", .type = FieldType::kDate, .server_only = true},
    Field{.name = "revocation_action", .max_length = 32, .server_only = true},
};
constexpr std::array<std::string_view, 1> kDeviceUpdatable = {"device_name"};
constexpr std::array<std::string_view, 1> kDeviceUnique = {"device_id"};

// Members left out keep the defaults of Collection: clients may create records, an empty
// `updatable` puts no limit on the fields of an update, and an empty `unique` names no group. A
// new collection has to be entered here to be found by name.
constexpr std::array kCollections = {
    Collection{.name = "playlists", .id = "col_playlists", .fields = kPlaylistFields},
    Collection{.name = "favorites", .id = "col_favorites", .fields = kFavoriteFields},
    Collection{.name = "display_prefs",
               .id = "col_display_prefs",
               .fields = kDisplayPrefFields,
               .unique = kDisplayPrefUnique},
    Collection{.name = "category_prefs",
               .id = "col_category_prefs",
               .fields = kCategoryPrefFields,
               .unique = kCategoryPrefUnique},
    // Devices come into being through the registration route only.
    Collection{.name = "devices",
               .id = "col_devices",
               .fields = kDeviceFields,
               .client_create = false,
               .updatable = kDeviceUpdatable,
               .unique = kDeviceUnique},
};

}  // namespace

// Names are compared exactly, including case; an unknown name gives null, which callers must
// check.
const Field* Collection::field(std::string_view field_name) const {
  for (const Field& f : fields) {
    if (f.name == field_name) return &f;
  }
  return nullptr;
}

std::span<const Collection> record_collections() { return kCollections; }

const Collection* find_collection(std::string_view name) {
  for (const Collection& c : kCollections) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

}  // namespace orvane::backend

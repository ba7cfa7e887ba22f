/*
 * Turns the overlay's JSON text into one alternative of NativeLiveAction and back. Decoding finds
 * the "action" member, then reads the whole object as the alternative whose kTag equals it.
 * Decoding and the unknown-tag text both walk the variant's type list, so a type added there is
 * picked up by them, while its own fields need a branch in encode_live_action.
 */
#include "native_live_player/live_action.hpp"

#include <array>

namespace orvane::native_live_player {
namespace {

using namespace live_action;

template <class T>
std::expected<NativeLiveAction, std::string> read_variant(const Json& object) {
  auto record = common::read_json<T>(object);
  if (!record) return std::unexpected(std::move(record.error()));
  return NativeLiveAction(std::move(*record));
}

std::string unknown_tag(const std::string& tag) {
  std::string text = "unknown variant `" + tag + "`, expected one of ";
  bool first = true;
  // The comma fold visits the tags in variant order, and `first` leaves out the separator before
  // the first one: `fullscreen`, `back`, `guide` and so on.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((text += (first ? "`" : ", `") +
              std::string(std::variant_alternative_t<I, NativeLiveAction>::kTag) + "`",
      first = false),
     ...);
  }
  (std::make_index_sequence<std::variant_size_v<NativeLiveAction>>{});
  return text;
}

// An absent value leaves the key out altogether instead of writing null.
void put_if(Json& json, const char* key, const std::optional<std::string>& value) {
  if (value) json[key] = *value;
}

}  // namespace

std::expected<NativeLiveAction, std::string> decode_live_action(std::string_view text) {
  auto parsed = common::parse_json(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const Json& value = *parsed;
  if (!value.is_object()) return std::unexpected(common::invalid_type(value, "internally tagged enum NativeLiveAction"));
  const Json* tag = nullptr;
  for (const auto& [key, member] : value.items()) {
    // The loop goes on after a match so that a second "action" is refused rather than ignored.
    if (key != "action") continue;
    if (tag) return std::unexpected(common::duplicate_field("action"));
    tag = &member;
  }
  if (!tag) return std::unexpected(common::missing_field("action"));
  if (!tag->is_string()) return std::unexpected(common::invalid_type(*tag, "variant identifier"));
  const auto& name = tag->get_ref<const std::string&>();
  std::optional<std::expected<NativeLiveAction, std::string>> result;
  // Once a tag has matched, the rest are skipped. A matching record that fails to read is stored
  // as an error inside `result`, so it keeps its own message and is not taken for an unknown tag.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((!result && name == std::variant_alternative_t<I, NativeLiveAction>::kTag
          ? (void)(result = read_variant<std::variant_alternative_t<I, NativeLiveAction>>(value))
          : (void)0),
     ...);
  }
  (std::make_index_sequence<std::variant_size_v<NativeLiveAction>>{});
  if (!result) return std::unexpected(unknown_tag(name));
  return std::move(*result);
}

Json encode_live_action(const NativeLiveAction& action) {
  return std::visit(
      [](const auto& variant) {
        using V = std::decay_t<decltype(variant)>;
        Json json = Json::object();
        json["action"] = std::string(V::kTag);
        put_if(json, "attemptId", variant.attempt_id);
        // Tests for the member itself, so alternatives without source ids skip this block at
        // compile time.
        if constexpr (requires { variant.source_channel_id; }) {
          put_if(json, "sourcePlaylistId", variant.source_playlist_id);
          put_if(json, "sourceChannelId", variant.source_channel_id);
        }
        if constexpr (std::is_same_v<V, HistorySelect>) {
          json["playlistId"] = variant.playlist_id;
          json["channelId"] = variant.channel_id;
        }
        if constexpr (std::is_same_v<V, SelectAudioTrack>) json["trackId"] = variant.track_id;
        if constexpr (std::is_same_v<V, SelectTextTrack>) {
          // Unlike the other optional fields, a missing text track is written as an explicit null.
          json["trackId"] = variant.track_id ? Json(*variant.track_id) : Json(nullptr);
        }
        return json;
      },
      action);
}

}  // namespace orvane::native_live_player

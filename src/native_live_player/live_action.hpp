/*
 * Describes each action as a plain struct with a kTag, the text of its "action" member, and a
 * record_schema overload that ties JSON names to its members. NativeLiveAction gathers the
 * structs, and the decoder and encoder work from that list. A new action needs a struct, a schema
 * and a place in the variant. In the schemas, a std::optional member may be missing from the
 * message, while a plain string must be there.
 */
#pragma once

// A user action on the native live player (overlay buttons, a click on the preview), queued for
// the live page to carry out.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "common/json_reader.hpp"
#include "common/record_reader.hpp"

namespace orvane::native_live_player {

using common::Json;

namespace live_action {

// Has no source ids, so any in the message are not kept.
struct Fullscreen {
  static constexpr std::string_view kTag = "fullscreen";
  std::optional<std::string> attempt_id;
};

// The four actions that carry the channel on screen and nothing else.
template <int Kind>
struct SourceAction {
  // Kind picks the tag at compile time: 2 gives "toggle-favorite". Every number other than 0, 1
  // and 2 gives "clear-history", so a further kind needs a branch of its own. Different numbers
  // also make different types, which lets the variant tell apart actions with the same fields.
  static constexpr std::string_view kTag = Kind == 0   ? "back"
                                           : Kind == 1 ? "guide"
                                           : Kind == 2 ? "toggle-favorite"
                                                       : "clear-history";
  // These structs are also filled by position, as in Guide{"a", {}, {}}, so swapping members of
  // the same type would change meaning without a compile error.
  std::optional<std::string> attempt_id;
  std::optional<std::string> source_playlist_id;
  std::optional<std::string> source_channel_id;
};
using Back = SourceAction<0>;
using Guide = SourceAction<1>;
using ToggleFavorite = SourceAction<2>;
using ClearHistory = SourceAction<3>;

// The source ids are optional context, while playlist_id and channel_id are required: a message
// with only "playlistId" is refused.
struct HistorySelect {
  static constexpr std::string_view kTag = "history-select";
  std::optional<std::string> attempt_id;
  std::optional<std::string> source_playlist_id;
  std::optional<std::string> source_channel_id;
  std::string playlist_id;
  std::string channel_id;
};

struct SelectAudioTrack {
  static constexpr std::string_view kTag = "select-audio-track";
  std::optional<std::string> attempt_id;
  std::string track_id;
};

// Here a missing "trackId" and a null one both decode to no value, which stands for no text track.
// The audio counterpart refuses a message without a track.
struct SelectTextTrack {
  static constexpr std::string_view kTag = "select-text-track";
  std::optional<std::string> attempt_id;
  std::optional<std::string> track_id;
};

// The type_identity argument carries only the type, so overload resolution finds the schema
// without needing an instance of the action.
constexpr auto record_schema(std::type_identity<Fullscreen>) {
  return common::declare_record<Fullscreen>("Fullscreen",
                                            common::field("attemptId", &Fullscreen::attempt_id));
}

// One template serves all four source actions, so they share the schema name "SourceAction"; only
// kTag tells them apart.
template <int Kind>
constexpr auto record_schema(std::type_identity<SourceAction<Kind>>) {
  using R = SourceAction<Kind>;
  return common::declare_record<R>("SourceAction", common::field("attemptId", &R::attempt_id),
                                   common::field("sourcePlaylistId", &R::source_playlist_id),
                                   common::field("sourceChannelId", &R::source_channel_id));
}

constexpr auto record_schema(std::type_identity<HistorySelect>) {
  using R = HistorySelect;
  return common::declare_record<R>(
      "HistorySelect", common::field("attemptId", &R::attempt_id),
      common::field("sourcePlaylistId", &R::source_playlist_id),
      common::field("sourceChannelId", &R::source_channel_id),
      common::field("playlistId", &R::playlist_id), common::field("channelId", &R::channel_id));
}

constexpr auto record_schema(std::type_identity<SelectAudioTrack>) {
  using R = SelectAudioTrack;
  return common::declare_record<R>("SelectAudioTrack", common::field("attemptId", &R::attempt_id),
                                   common::field("trackId", &R::track_id));
}

// Uses the same JSON name as the audio schema; the optional member type is what makes the field
// optional.
constexpr auto record_schema(std::type_identity<SelectTextTrack>) {
  using R = SelectTextTrack;
  return common::declare_record<R>("SelectTextTrack", common::field("attemptId", &R::attempt_id),
                                   common::field("trackId", &R::track_id));
}

}  // namespace live_action

using NativeLiveAction =
    std::variant<live_action::Fullscreen, live_action::Back, live_action::Guide,
                 live_action::ToggleFavorite, live_action::ClearHistory,
                 live_action::HistorySelect, live_action::SelectAudioTrack,
                 live_action::SelectTextTrack>;

// One action from the JSON text the overlay page posts. The error texts go nowhere.
std::expected<NativeLiveAction, std::string> decode_live_action(std::string_view text);

// The compact object `native_take_live_action` answers: "action" first, then the fields.
Json encode_live_action(const NativeLiveAction& action);

}  // namespace orvane::native_live_player

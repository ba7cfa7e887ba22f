/*
 * Defines the play and update request as plain records, each followed by a constexpr schema that
 * pairs its members with their JSON names. common::read_json works from these schemas, so a new
 * member needs both a field in the struct and an entry in the schema. History items and bounds are
 * decoded through their own schemas as part of the request. Optional members accept both a missing
 * key and null, and keys that no schema names are skipped.
 */
#pragma once

// What the live page hands to the native live player to start a channel, to move it between
// preview and full screen, and to refresh what the control overlay shows.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json_reader.hpp"
#include "common/record_reader.hpp"

namespace orvane::native_live_player {

using common::Json;

struct NativeLiveHistoryItem {
  std::string playlist_id;
  std::string channel_id;
  std::string name;
  std::optional<std::string> number;
  std::optional<std::string> stream_icon;
};

// The std::type_identity argument carries only the type, so the overload is picked without an
// instance of the record.
constexpr auto record_schema(std::type_identity<NativeLiveHistoryItem>) {
  using R = NativeLiveHistoryItem;
  return common::declare_record<R>(
      "NativeLiveHistoryItem", common::field("playlistId", &R::playlist_id),
      common::field("channelId", &R::channel_id), common::field("name", &R::name),
      common::field("number", &R::number), common::field("streamIcon", &R::stream_icon));
}

// Members playlistId, channelId and name always; number and streamIcon only when present.
void to_json(Json& json, const NativeLiveHistoryItem& item);

// Decoding checks types but not ranges: a negative x or a zero width gets through, so code that
// uses the numbers has to cope with them.
struct NativeLiveSurfaceBounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double viewport_width = 0;
  double viewport_height = 0;
};

// Once bounds are given they must be complete; leaving out viewportHeight, for example, refuses
// the whole request.
constexpr auto record_schema(std::type_identity<NativeLiveSurfaceBounds>) {
  using R = NativeLiveSurfaceBounds;
  return common::declare_record<R>(
      "NativeLiveSurfaceBounds", common::field("x", &R::x), common::field("y", &R::y),
      common::field("width", &R::width), common::field("height", &R::height),
      common::field("viewportWidth", &R::viewport_width),
      common::field("viewportHeight", &R::viewport_height));
}

enum class NativeLiveSurfaceMode { preview, fullscreen };

// The names match by exact case: "preview" is accepted and "Preview" is refused with the list of
// known names.
constexpr auto variant_schema(std::type_identity<NativeLiveSurfaceMode>) {
  return common::declare_variants<NativeLiveSurfaceMode>(
      std::pair{"preview", NativeLiveSurfaceMode::preview},
      std::pair{"fullscreen", NativeLiveSurfaceMode::fullscreen});
}

// Only url and title have to be present in the JSON.
struct NativeLivePlaybackRequest {
  // LiveSession::play compares url, playlist_id and channel_id with the running attempt; a change
  // in the other members does not restart the stream.
  std::string url;
  std::optional<std::string> fallback_url;
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> poster;
  std::optional<std::string> channel_id;
  std::optional<std::string> playlist_id;
  std::optional<std::string> channel_name;
  std::optional<std::string> program_title;
  std::optional<std::string> program_description;
  std::optional<std::string> program_time;
  std::optional<double> program_start;
  std::optional<double> program_stop;
  std::optional<std::string> next_program_title;
  std::optional<std::string> next_program_description;
  std::optional<std::string> next_program_time;
  std::optional<double> next_program_start;
  std::optional<double> next_program_stop;
  std::optional<bool> is_favorite;
  std::optional<bool> can_toggle_favorite;
  std::optional<bool> show_channel_info;
  std::vector<NativeLiveHistoryItem> history;
  std::optional<NativeLiveSurfaceBounds> bounds;
  // None when the page sends no mode or null, which stays distinct from an explicit preview.
  std::optional<NativeLiveSurfaceMode> mode;
};

// history is a defaulted field: a missing key gives an empty list, but an explicit null is
// refused, unlike with the optional members.
constexpr auto record_schema(std::type_identity<NativeLivePlaybackRequest>) {
  using R = NativeLivePlaybackRequest;
  using common::field;
  return common::declare_record<R>(
      "NativeLivePlaybackRequest", field("url", &R::url), field("fallbackUrl", &R::fallback_url),
      field("title", &R::title), field("subtitle", &R::subtitle), field("poster", &R::poster),
      field("channelId", &R::channel_id), field("playlistId", &R::playlist_id),
      field("channelName", &R::channel_name), field("programTitle", &R::program_title),
      field("programDescription", &R::program_description),
      field("programTime", &R::program_time), field("programStart", &R::program_start),
      field("programStop", &R::program_stop), field("nextProgramTitle", &R::next_program_title),
      field("nextProgramDescription", &R::next_program_description),
      field("nextProgramTime", &R::next_program_time),
      field("nextProgramStart", &R::next_program_start),
      field("nextProgramStop", &R::next_program_stop), field("isFavorite", &R::is_favorite),
      field("canToggleFavorite", &R::can_toggle_favorite),
      field("showChannelInfo", &R::show_channel_info),
      common::defaulted_field("history", &R::history), field("bounds", &R::bounds),
      field("mode", &R::mode));
}

}  // namespace orvane::native_live_player

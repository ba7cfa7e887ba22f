#pragma once

// What the native live player answers and emits: the play/update reply, the controls state with
// its tracks, and one telemetry step. Written only, never read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json_reader.hpp"

namespace orvane::native_live_player {

using common::Json;

inline constexpr const char* kEngine = "windows-libmpv";
inline constexpr const char* kControlsEvent = "native-live://controls";
inline constexpr const char* kTelemetryEvent = "native-live://telemetry";

struct NativeLivePlaybackReply {
  bool ok = false;
  std::optional<std::string> attempt_id;
};

struct NativeLiveTrack {
  std::string id;
  std::string label;
  std::optional<std::string> language;
  bool selected = false;
};

struct NativeLiveControlCapabilities {
  bool audio_tracks = false;
  bool text_tracks = false;
  bool picture_in_picture = false;
};

struct NativeLiveControlsState {
  std::string attempt_id;
  std::vector<NativeLiveTrack> audio_tracks;
  std::vector<NativeLiveTrack> text_tracks;
  std::optional<std::string> selected_audio_track_id;
  std::optional<std::string> selected_text_track_id;
  NativeLiveControlCapabilities capabilities;
};

struct NativeLiveTelemetryEvent {
  std::optional<std::string> attempt_id;
  std::optional<std::string> playlist_id;
  std::optional<std::string> channel_id;
  std::string engine;
  std::string event;
  std::optional<std::string> error_code;
  std::optional<std::string> source_kind;
  std::optional<std::string> fallback_reason;
  std::optional<std::uint64_t> client_elapsed_ms;
  std::optional<std::uint64_t> worker_elapsed_ms;
};

// Members in the order of each record; "omitted when none" fields are left out, the selected
// track ids of the controls state are written as null.
void to_json(Json& json, const NativeLivePlaybackReply& reply);
void to_json(Json& json, const NativeLiveTrack& track);
void to_json(Json& json, const NativeLiveControlCapabilities& capabilities);
void to_json(Json& json, const NativeLiveControlsState& state);
void to_json(Json& json, const NativeLiveTelemetryEvent& event);

}  // namespace orvane::native_live_player

/*
 * Turns the player's reply, track, controls and telemetry records into JSON for the web front end.
 * Each function starts from a fresh object and assigns members in the order they appear in the
 * output, so moving a line changes the emitted text. Nested tracks and capabilities go through
 * their own overloads.
 */
#include "native_live_player/live_payloads.hpp"

namespace orvane::native_live_player {
namespace {

// Tests presence, not content: an empty string or a zero is still written, and only an absent
// value leaves the key out.
template <class T>
void put_if(Json& json, const char* key, const std::optional<T>& value) {
  if (value) json[key] = *value;
}

// For members the reader can count on finding: an absent value becomes null instead of a missing
// key.
Json text_or_null(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

void to_json(Json& json, const NativeLivePlaybackReply& reply) {
  json = Json::object();
  json["ok"] = reply.ok;
  put_if(json, "attemptId", reply.attempt_id);
}

void to_json(Json& json, const NativeLiveTrack& track) {
  json = Json::object();
  json["id"] = track.id;
  json["label"] = track.label;
  put_if(json, "language", track.language);
  json["selected"] = track.selected;
}

void to_json(Json& json, const NativeLiveControlCapabilities& capabilities) {
  json = Json::object();
  json["audioTracks"] = capabilities.audio_tracks;
  json["textTracks"] = capabilities.text_tracks;
  json["pictureInPicture"] = capabilities.picture_in_picture;
}

void to_json(Json& json, const NativeLiveControlsState& state) {
  json = Json::object();
  json["attemptId"] = state.attempt_id;
  // Set to an array before the loop, so that an attempt without audio tracks gives [] and not null
  // or a missing key.
  json["audioTracks"] = Json::array();
  for (const auto& track : state.audio_tracks) json["audioTracks"].push_back(Json(track));
  json["textTracks"] = Json::array();
  for (const auto& track : state.text_tracks) json["textTracks"].push_back(Json(track));
  json["selectedAudioTrackId"] = text_or_null(state.selected_audio_track_id);
  json["selectedTextTrackId"] = text_or_null(state.selected_text_track_id);
  json["capabilities"] = Json(state.capabilities);
}

void to_json(Json& json, const NativeLiveTelemetryEvent& event) {
  json = Json::object();
  put_if(json, "attemptId", event.attempt_id);
  put_if(json, "playlistId", event.playlist_id);
  put_if(json, "channelId", event.channel_id);
  json["engine"] = event.engine;
  json["event"] = event.event;
  put_if(json, "errorCode", event.error_code);
  put_if(json, "sourceKind", event.source_kind);
  put_if(json, "fallbackReason", event.fallback_reason);
  put_if(json, "clientElapsedMs", event.client_elapsed_ms);
  put_if(json, "workerElapsedMs", event.worker_elapsed_ms);
}

}  // namespace orvane::native_live_player

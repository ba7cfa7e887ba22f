#pragma once

// What the live worker needs of the machine: a player (libmpv) and a place to show it (the
// video surface with its control overlay). The attempt logic above these two interfaces has no
// display or library of its own, so it runs the same against the real ones and in tests.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_reader.hpp"
#include "native_live_player/live_payloads.hpp"
#include "native_live_player/live_playback_request.hpp"

namespace orvane::native_live_player {

enum class TrackKind { audio, text };

// One audio or text track as the player lists it.
struct PlayerTrack {
  std::string id;
  std::string label;
  std::optional<std::string> language;
  bool selected = false;
  TrackKind kind = TrackKind::audio;
};

enum class PlayerStatusCode : int {
  buffering_started = 0,
  playback_restarted = 1,
  ended = 2,
  failed = 3,
  first_frame = 4,
};

// A player report, stamped with the token of the attempt whose stream was loaded last.
struct PlayerStatus {
  std::uint64_t token = 0;
  PlayerStatusCode code = PlayerStatusCode::failed;
};

class LivePlayer {
 public:
  virtual ~LivePlayer() = default;
  // Every status sent from now on carries this token.
  virtual void set_status_token(std::uint64_t token) = 0;
  virtual std::expected<void, std::string> run_command(const std::vector<std::string>& args) = 0;
  // An absent id turns the kind off ("no"). False when the player refuses.
  virtual bool select_track(TrackKind kind, const std::optional<std::string>& id) = 0;
  virtual std::vector<PlayerTrack> read_tracks() = 0;
  // Appends the statuses of every event waiting; never waits.
  virtual void drain_events(std::vector<PlayerStatus>& statuses) = 0;
  // Where playback stands in the stream, in seconds; it moves while pictures and sound come.
  // None while nothing plays.
  virtual std::optional<double> playback_position() = 0;
};

class LivePlatform {
 public:
  virtual ~LivePlatform() = default;
  // Finds the main window and makes the video surface on first use.
  virtual std::expected<void, std::string> prepare_surface() = 0;
  // Shows the request as a preview or full screen, with the overlay's state posted.
  virtual std::expected<void, std::string> present(const NativeLivePlaybackRequest& request,
                                                   const std::optional<std::string>& attempt_id) = 0;
  // Posts the overlay state with these controls and the overlay not forced open; failures are
  // of no consequence.
  virtual void update_controls(const NativeLivePlaybackRequest& request,
                               const std::optional<std::string>& attempt_id,
                               const NativeLiveControlsState& controls) = 0;
  // Hides the surface and the overlay between attempts.
  virtual void hide() = 0;
  // A player rendering into the surface, made for each attempt after the last one closed.
  virtual std::expected<std::unique_ptr<LivePlayer>, std::string> create_player(
      std::uint64_t token) = 0;
  // Whether the left button went down on the surface while it showed a preview, since the
  // last call.
  virtual bool take_preview_press() = 0;
  // Hands an event to the web front end; delivery failures are ignored.
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace orvane::native_live_player

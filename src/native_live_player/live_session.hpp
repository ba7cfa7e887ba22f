#pragma once

// The live worker's state and the playback logic of an attempt: the stream candidates, the
// player's statuses, the startup and stall deadlines, telemetry and controls. Runs on the worker
// thread only; the platform gives it a player and a surface.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "native_live_player/live_payloads.hpp"
#include "native_live_player/live_platform.hpp"
#include "native_live_player/live_playback_request.hpp"
#include "native_live_player/stream_candidates.hpp"

namespace orvane::native_live_player {

using SteadyClock = std::chrono::steady_clock;

inline constexpr auto kStartupTimeout = std::chrono::seconds(30);
inline constexpr auto kStallTimeout = std::chrono::seconds(20);

class LiveSession {
 public:
  using Now = std::function<SteadyClock::time_point()>;

  explicit LiveSession(LivePlatform& platform, Now now = &SteadyClock::now);
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;
  // The worker's end: closes without the "closed" event and lets go of the player.
  ~LiveSession();

  // Play and Update: the same steps.
  std::expected<NativeLivePlaybackReply, std::string> play(NativeLivePlaybackRequest request);
  void stop() { close_live_playback(true); }
  bool select_track(const std::string& attempt_id, const std::optional<std::string>& track_id,
                    TrackKind kind);
  // One pass of the worker loop before it looks for a command: player events, statuses,
  // deadlines, a press on the preview.
  void service();
  // Whether service() has anything to watch: an attempt is open.
  bool needs_service() const { return attempt_.has_value(); }

 private:
  struct Attempt {
    std::string attempt_id;
    std::vector<StreamCandidate> candidates;
    std::optional<std::string> playlist_id;
    std::optional<std::string> channel_id;
    std::uint64_t token = 0;
    std::size_t index = 0;
  };
  using Deadline = std::optional<std::pair<std::uint64_t, SteadyClock::time_point>>;
  enum class Next { candidate, none, not_applicable };

  std::expected<void, std::string> start_attempt();
  std::expected<void, std::string> initial_load();
  std::expected<void, std::string> load_stream_candidate(std::uint64_t token);
  Next next_stream_candidate(std::uint64_t token);
  void apply_status(const PlayerStatus& status);
  void watch_progress(std::uint64_t token);
  void note_progress();
  void check_deadlines();
  void move_on(std::uint64_t token, const char* exhausted_event, const char* exhausted_code,
               const char* retry_code, const char* failed_load_code);
  void close_live_playback(bool emit_closed);
  void emit_live_controls();
  bool counts(std::uint64_t token) const;

  void emit_telemetry(const char* event, const char* error_code = nullptr,
                      std::optional<std::uint64_t> worker_elapsed_ms = std::nullopt);
  void emit_timed(const char* event);
  std::optional<std::uint64_t> elapsed_ms() const;

  LivePlatform& platform_;
  Now now_;
  std::optional<NativeLivePlaybackRequest> request_;
  std::unique_ptr<LivePlayer> player_;
  std::optional<Attempt> attempt_;
  bool started_ = false;
  bool buffering_ = false;
  bool exhausted_ = false;
  std::uint64_t token_counter_ = 0;
  std::uint64_t label_counter_ = 0;
  Deadline startup_deadline_;
  Deadline stall_deadline_;
  std::optional<double> last_position_;
  Deadline start_instant_;
};

}  // namespace orvane::native_live_player

/*
 * Runs one live attempt at a time, from its first load to its close. play() lists the candidate
 * streams, shows the surface, obtains a player and loads the first candidate. After that service()
 * has to be called again and again: it applies player reports and checks deadlines, and either can
 * send the attempt to its next candidate through move_on(). Reports and deadlines carry the
 * attempt's token, so leftovers of an earlier attempt are ignored. Nothing here locks, so all
 * calls belong on one thread.
 */
#include "native_live_player/live_session.hpp"

#include <string_view>

#include "native_live_player/live_action_queue.hpp"

namespace orvane::native_live_player {
namespace {

// The player numbers tracks separately for each kind, so the prefix keeps audio track 1
// ("audio:1") apart from text track 1 ("text:1") outside the session.
std::string_view track_prefix(TrackKind kind) { return kind == TrackKind::audio ? "audio:" : "text:"; }

}  // namespace

LiveSession::LiveSession(LivePlatform& platform, Now now) : platform_(platform), now_(std::move(now)) {}

// Closing hides the surface through platform_, a reference, so the platform must outlive the
// session. No "closed" event is sent.
LiveSession::~LiveSession() {
  close_live_playback(false);
  player_.reset();
}

// False for a report or deadline of an earlier attempt, and also for the current one once its
// candidates are used up; such an attempt stays in place until the next play or close.
bool LiveSession::counts(std::uint64_t token) const {
  return attempt_ && attempt_->token == token && !exhausted_;
}

std::expected<NativeLivePlaybackReply, std::string> LiveSession::play(
    NativeLivePlaybackRequest request) {
  // Compares with the first candidate, not the current one, so a request for a channel already
  // playing from its fallback does not restart it. An exhausted attempt never matches, which lets
  // the same request try again from the start.
  if (attempt_ && !exhausted_ && request.playlist_id == attempt_->playlist_id &&
      request.channel_id == attempt_->channel_id && !attempt_->candidates.empty() &&
      request.url == attempt_->candidates.front().url) {
    // The same stream: only the presentation changes.
    if (auto presented = platform_.present(request, attempt_->attempt_id); !presented) {
      return std::unexpected(std::move(presented.error()));
    }
    // Replaced only after presenting worked; on failure the session keeps describing the earlier
    // request.
    request_ = std::move(request);
    return NativeLivePlaybackReply{true, attempt_->attempt_id};
  }

  // Closing also raises the token but not the label. From token 4 and label 2, a close and a play
  // give token 6 and "windows-attempt-3".
  ++token_counter_;
  ++label_counter_;
  // Copies what it needs from the request, which is moved away below.
  attempt_ = Attempt{
      .attempt_id = "windows-attempt-" + std::to_string(label_counter_),
      .candidates = build_stream_candidates(request),
      .playlist_id = request.playlist_id,
      .channel_id = request.channel_id,
      .token = token_counter_,
      .index = 0,
  };
  started_ = buffering_ = exhausted_ = false;
  request_ = std::move(request);
  stall_deadline_.reset();
  // Has to be set before the first timed event, which would otherwise carry no elapsed time.
  start_instant_.emplace(token_counter_, now_());
  emit_timed("worker-received");

  if (auto started = start_attempt(); !started) {
    close_live_playback(false);
    return std::unexpected(std::move(started.error()));
  }
  return NativeLivePlaybackReply{true, attempt_->attempt_id};
}

std::expected<void, std::string> LiveSession::start_attempt() {
  if (auto prepared = platform_.prepare_surface(); !prepared) return prepared;
  if (auto presented = platform_.present(*request_, attempt_->attempt_id); !presented) {
    return presented;
  }
  emit_timed("window-ready");
  // A play that replaces a running attempt keeps its player; only closing destroys it.
  // load_stream_candidate() then gives the kept player the new token.
  if (!player_) {
    auto player = platform_.create_player(attempt_->token);
    if (!player) return std::unexpected(std::move(player.error()));
    player_ = std::move(*player);
  }
  emit_timed("runtime-ready");
  if (auto loaded = initial_load(); !loaded) return loaded;
  emit_timed("play-accepted");
  // The time allowed for a first frame starts once the load is accepted, so making the surface and
  // the player does not use it up.
  startup_deadline_.emplace(attempt_->token, now_() + kStartupTimeout);
  emit_telemetry("started");
  return {};
}

std::expected<void, std::string> LiveSession::initial_load() {
  const auto token = attempt_->token;
  auto first = load_stream_candidate(token);
  if (first || !counts(token)) return first;
  // A refused first load gets one more try here, and play() closes the attempt if this function
  // fails.
  if (next_stream_candidate(token) == Next::none) {
    emit_telemetry("error", "media");
    return first;
  }
  emit_telemetry("retry");
  auto second = load_stream_candidate(token);
  if (!second) {
    // With two candidates, a failed retry moves index from 1 to 2, past the end. The error event
    // below then has no source kind.
    if (++attempt_->index >= attempt_->candidates.size()) exhausted_ = true;
    emit_telemetry("error", "media");
  }
  return second;
}

std::expected<void, std::string> LiveSession::load_stream_candidate(std::uint64_t token) {
  if (!attempt_ || attempt_->token != token || attempt_->index >= attempt_->candidates.size() ||
      !player_) {
    return std::unexpected(std::string("libmpv rejected a playback command"));
  }
  // Set before the load, so that reports about the new stream carry this attempt's token.
  player_->set_status_token(attempt_->token);
  // Success means only that libmpv took the command. A stream that cannot be opened shows up later
  // as a failed status or a missed startup deadline.
  auto loaded =
      player_->run_command({"loadfile", attempt_->candidates[attempt_->index].url, "replace"});
  if (!loaded) return loaded;
  const bool own = start_instant_ && start_instant_->first == attempt_->token;
  emit_telemetry("media-ready", nullptr, own ? elapsed_ms() : std::optional<std::uint64_t>(0));
  return {};
}

LiveSession::Next LiveSession::next_stream_candidate(std::uint64_t token) {
  if (!counts(token)) return Next::not_applicable;
  // With two candidates, index 0 moves to 1 and the next call answers none. The index then stays
  // on the last candidate, so the final event can still name its source kind.
  if (attempt_->index + 1 >= attempt_->candidates.size()) {
    exhausted_ = true;
    return Next::none;
  }
  ++attempt_->index;
  // The new candidate must report its own first frame; with started_ left true, its startup
  // deadline would pass without effect.
  started_ = buffering_ = false;
  return Next::candidate;
}

// Moves the attempt to its next candidate after a failure, a normal end or a deadline.
void LiveSession::move_on(std::uint64_t token, const char* exhausted_event,
                          const char* exhausted_code, const char* retry_code,
                          const char* failed_load_code) {
  switch (next_stream_candidate(token)) {
    case Next::not_applicable:
      return;
    case Next::none:
      emit_telemetry(exhausted_event, exhausted_code);
      return;
    case Next::candidate:
      break;
  }
  // Sent after the index has moved, so the event names the source being tried, not the one that
  // failed.
  emit_telemetry("retry", retry_code);
  if (load_stream_candidate(token)) {
    startup_deadline_.emplace(token, now_() + kStartupTimeout);
    return;
  }
  if (++attempt_->index >= attempt_->candidates.size()) exhausted_ = true;
  emit_telemetry("error", failed_load_code);
}

void LiveSession::apply_status(const PlayerStatus& status) {
  if (!counts(status.token)) return;
  switch (status.code) {
    case PlayerStatusCode::buffering_started:
      // A repeated report must not push the stall deadline further out.
      if (buffering_) return;
      buffering_ = true;
      stall_deadline_.emplace(status.token, now_() + kStallTimeout);
      emit_timed("buffer-start");
      return;
    case PlayerStatusCode::playback_restarted: {
      const bool was_buffering = std::exchange(buffering_, false);
      watch_progress(status.token);
      if (was_buffering) emit_telemetry("buffer-end");
      emit_timed("playing");
      emit_live_controls();
      return;
    }
    case PlayerStatusCode::first_frame:
      // Only a first frame lifts the startup deadline; a playback restart leaves it running.
      startup_deadline_.reset();
      watch_progress(status.token);
      if (std::exchange(buffering_, false)) emit_telemetry("buffer-end");
      if (!std::exchange(started_, true)) emit_timed("first-frame");
      return;
    case PlayerStatusCode::ended:
      stall_deadline_.reset();
      // A live stream is not expected to end, so even a normal end tries the next candidate;
      // "ended" is reported only when none is left.
      move_on(status.token, "ended", "network", nullptr, "media");
      return;
    case PlayerStatusCode::failed:
      stall_deadline_.reset();
      move_on(status.token, "error", "network", nullptr, "media");
      return;
  }
}

// Once playing, a stream can freeze with no event at all (its encoder stopped, its server still
// up): the stall deadline then runs from the last time the position moved.
void LiveSession::watch_progress(std::uint64_t token) {
  last_position_ = player_ ? player_->playback_position() : std::nullopt;
  stall_deadline_.emplace(token, now_() + kStallTimeout);
}

void LiveSession::note_progress() {
  if (!attempt_ || !player_ || !started_ || buffering_ || !stall_deadline_) return;
  auto position = player_->playback_position();
  // Any change counts as progress, backwards too. Two equal readings, or none twice, leave the
  // deadline where it was.
  if (position == last_position_) return;
  last_position_ = position;
  stall_deadline_->second = now_() + kStallTimeout;
}

void LiveSession::check_deadlines() {
  const auto now = now_();
  if (startup_deadline_ && startup_deadline_->second <= now) {
    const auto token = startup_deadline_->first;
    startup_deadline_.reset();
    // Dropped together with the startup deadline, so that one failure cannot use up two candidates
    // in the same pass.
    stall_deadline_.reset();
    if (counts(token) && !started_) move_on(token, "error", "timeout", "timeout", "timeout");
  }
  if (stall_deadline_ && stall_deadline_->second <= now) {
    const auto token = stall_deadline_->first;
    stall_deadline_.reset();
    if (counts(token)) move_on(token, "error", "network", "network", "network");
  }
}

void LiveSession::service() {
  if (player_) {
    // Reports and progress come before the deadlines: a first frame already waiting in the queue
    // clears the startup deadline before it is checked.
    std::vector<PlayerStatus> statuses;
    player_->drain_events(statuses);
    for (const auto& status : statuses) apply_status(status);
    note_progress();
  }
  check_deadlines();
  if (platform_.take_preview_press()) {
    push_live_action(live_action::Fullscreen{
        attempt_ ? std::optional(attempt_->attempt_id) : std::nullopt});
  }
}

void LiveSession::close_live_playback(bool emit_closed) {
  // The attempt is taken out first. Without one, the rest still hides the surface and clears the
  // state, but no event is sent.
  std::optional<Attempt> closed = std::exchange(attempt_, std::nullopt);
  if (closed) ++token_counter_;
  startup_deadline_.reset();
  stall_deadline_.reset();
  start_instant_.reset();
  platform_.hide();
  // The player goes with its attempt: a libmpv handle kept while nothing plays keeps its core
  // thread waking, and the next play makes a new one.
  player_.reset();
  // Built by hand because emit_telemetry() does nothing once attempt_ is empty. request_ is
  // cleared last, as the event takes its ids from it.
  if (emit_closed && closed && request_) {
    NativeLiveTelemetryEvent event{
        .attempt_id = closed->attempt_id,
        .playlist_id = request_->playlist_id,
        .channel_id = request_->channel_id,
        .engine = kEngine,
        .event = "closed",
    };
    if (closed->index < closed->candidates.size()) {
      event.source_kind = std::string(source_kind(closed->candidates[closed->index]));
    }
    platform_.emit(kTelemetryEvent, Json(event));
  }
  request_.reset();
}

bool LiveSession::select_track(const std::string& attempt_id,
                               const std::optional<std::string>& track_id, TrackKind kind) {
  // A choice made for an earlier attempt is refused, since the same track id may mean another
  // track now.
  if (!attempt_ || attempt_->attempt_id != attempt_id || !player_) return false;
  std::optional<std::string> value;
  if (track_id) {
    const auto prefix = track_prefix(kind);
    if (!track_id->starts_with(prefix)) return false;
    const auto id = track_id->substr(prefix.size());
    bool found = false;
    // Asks the player afresh, so an id that is no longer listed is refused. For "audio:1" the id
    // compared is "1".
    for (const auto& track : player_->read_tracks()) {
      if (track.kind == kind && track.id == id) found = true;
    }
    if (!found) return false;
    value = id;
  } else if (kind == TrackKind::audio) {
    return false;
  }
  if (!player_->select_track(kind, value)) return false;
  emit_live_controls();
  return true;
}

void LiveSession::emit_live_controls() {
  if (!attempt_ || !player_) return;
  NativeLiveControlsState state{.attempt_id = attempt_->attempt_id};
  for (const auto& track : player_->read_tracks()) {
    auto& list = track.kind == TrackKind::audio ? state.audio_tracks : state.text_tracks;
    auto& selected = track.kind == TrackKind::audio ? state.selected_audio_track_id
                                                    : state.selected_text_track_id;
    NativeLiveTrack entry{std::string(track_prefix(track.kind)) + track.id, track.label,
                          track.language, track.selected};
    // The first selected track of a kind wins. The id is copied before the entry is moved into its
    // list.
    if (entry.selected && !selected) selected = entry.id;
    list.push_back(std::move(entry));
  }
  state.capabilities = {!state.audio_tracks.empty(), !state.text_tracks.empty(), false};
  platform_.emit(kControlsEvent, Json(state));
  if (request_) platform_.update_controls(*request_, attempt_->attempt_id, state);
}

std::optional<std::uint64_t> LiveSession::elapsed_ms() const {
  // Measured from play() and not restarted for a retry, so the first frame of a fallback includes
  // the time lost on the first candidate.
  if (!attempt_ || !start_instant_ || start_instant_->first != attempt_->token) return std::nullopt;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           now_() - start_instant_->second)
                           .count();
  return elapsed < 0 ? 0 : static_cast<std::uint64_t>(elapsed);
}

void LiveSession::emit_timed(const char* event) { emit_telemetry(event, nullptr, elapsed_ms()); }

void LiveSession::emit_telemetry(const char* event, const char* error_code,
                                 std::optional<std::uint64_t> worker_elapsed_ms) {
  if (!attempt_ || !request_) return;
  NativeLiveTelemetryEvent payload{
      .attempt_id = attempt_->attempt_id,
      .playlist_id = request_->playlist_id,
      .channel_id = request_->channel_id,
      .engine = kEngine,
      .event = event,
      .worker_elapsed_ms = worker_elapsed_ms,
  };
  // Null means no code; building a string from a null pointer is undefined.
  if (error_code) payload.error_code = error_code;
  if (attempt_->index < attempt_->candidates.size()) {
    payload.source_kind = std::string(source_kind(attempt_->candidates[attempt_->index]));
  }
  // Compares the text, as two char pointers would compare addresses.
  if (std::string_view(event) == "retry") {
    // Only a startup timeout gets its own reason; a retry after a stall, with code "network",
    // counts as "native-error".
    payload.fallback_reason = error_code && std::string_view(error_code) == "timeout"
                                  ? "startup-timeout"
                                  : "native-error";
  }
  platform_.emit(kTelemetryEvent, Json(payload));
}

}  // namespace orvane::native_live_player

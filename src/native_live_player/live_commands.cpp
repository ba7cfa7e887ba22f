/*
 * Carries the live commands over to the one live worker slot. Each command packs its arguments
 * into a closure and awaits it through shell::run_blocking; play and update first check their
 * addresses. The app is held by reference throughout, so it must outlive every pending command.
 */
#include "native_live_player/live_commands.hpp"

#include "native_live_player/live_url.hpp"
#include "native_live_player/live_worker.hpp"

namespace orvane::native_live_player {
namespace {

LivePlatformFactory platform_factory(shell::App& app) {
  // The maker is looked up when the factory is called, not when it is built. Without a registered
  // maker the factory answers null.
  return [&app]() -> std::unique_ptr<LivePlatform> {
    const auto* maker = app.try_state<LivePlatformMaker>();
    return maker ? maker->make(app) : nullptr;
  };
}

boost::asio::awaitable<std::expected<NativeLivePlaybackReply, std::string>> send_request(
    shell::App& app, NativeLivePlaybackRequest request) {
  if (auto checked = validate_live_url(request.url); !checked) {
    co_return std::unexpected(std::move(checked.error()));
  }
  // A fallback address that fails the check refuses the whole request, even when the main address
  // is good.
  if (request.fallback_url) {
    if (auto checked = validate_live_url(*request.fallback_url); !checked) {
      co_return std::unexpected(std::move(checked.error()));
    }
  }
  // The closure owns the request, and `mutable` lets it move the request out again. It can
  // therefore be run only once; a second run would send a moved-from request.
  auto exchange = [&app, request = std::move(request)]() mutable {
    return send_live_playback_request(live_worker_slot(), platform_factory(app),
                                      std::move(request));
  };
  co_return co_await shell::run_blocking(app.runtime(), std::move(exchange));
}

}  // namespace

// Not a coroutine itself: it hands back the awaitable of send_request, whose by-value parameter
// owns the request, so nothing refers to this call after it returns. Updating takes the same path.
boost::asio::awaitable<std::expected<NativeLivePlaybackReply, std::string>> native_play_live(
    shell::App& app, NativeLivePlaybackRequest request) {
  return send_request(app, std::move(request));
}

boost::asio::awaitable<std::expected<NativeLivePlaybackReply, std::string>> native_update_live(
    shell::App& app, NativeLivePlaybackRequest request) {
  return send_request(app, std::move(request));
}

boost::asio::awaitable<std::expected<void, std::string>> native_stop_live(shell::App& app) {
  auto exchange = [&app] { return send_live_stop(live_worker_slot(), platform_factory(app)); };
  co_return co_await shell::run_blocking(app.runtime(), std::move(exchange));
}

boost::asio::awaitable<std::expected<bool, std::string>> native_select_live_audio_track(
    shell::App& app, std::string track_id, std::string attempt_id) {
  // Both ids are moved into the closure, so they stay alive for as long as the exchange does.
  auto exchange = [&app, track_id = std::move(track_id), attempt_id = std::move(attempt_id)] {
    return send_live_track_selection(live_worker_slot(), platform_factory(app), attempt_id,
                                     track_id, TrackKind::audio);
  };
  co_return co_await shell::run_blocking(app.runtime(), std::move(exchange));
}

// An empty track_id is passed on as it is, to select no text track.
boost::asio::awaitable<std::expected<bool, std::string>> native_select_live_text_track(
    shell::App& app, std::optional<std::string> track_id, std::string attempt_id) {
  auto exchange = [&app, track_id = std::move(track_id), attempt_id = std::move(attempt_id)] {
    return send_live_track_selection(live_worker_slot(), platform_factory(app), attempt_id,
                                     track_id, TrackKind::text);
  };
  co_return co_await shell::run_blocking(app.runtime(), std::move(exchange));
}

void shutdown_live_worker() { live_worker_slot().shutdown(); }

// An ordinary call rather than a coroutine, so any waiting is done on the caller's own thread.
bool wait_for_live_worker_end(std::chrono::milliseconds timeout) {
  return live_worker_slot().wait_ended(timeout);
}

}  // namespace orvane::native_live_player

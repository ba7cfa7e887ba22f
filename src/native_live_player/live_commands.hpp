#pragma once

// The live player's commands of the web front end. Each exchange with the worker waits for its
// answer on the blocking pool, at most 5 s.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "native_live_player/live_action_queue.hpp"
#include "native_live_player/live_payloads.hpp"
#include "native_live_player/live_platform.hpp"
#include "native_live_player/live_playback_request.hpp"
#include "shell_base/app.hpp"

namespace orvane::native_live_player {

// Managed state registered at start-up: how the worker makes its platform (the video surface,
// the overlay and the player), on the worker thread.
struct LivePlatformMaker {
  std::function<std::unique_ptr<LivePlatform>(shell::App&)> make;
};

boost::asio::awaitable<std::expected<NativeLivePlaybackReply, std::string>> native_play_live(
    shell::App& app, NativeLivePlaybackRequest request);
boost::asio::awaitable<std::expected<NativeLivePlaybackReply, std::string>> native_update_live(
    shell::App& app, NativeLivePlaybackRequest request);
boost::asio::awaitable<std::expected<void, std::string>> native_stop_live(shell::App& app);
boost::asio::awaitable<std::expected<bool, std::string>> native_select_live_audio_track(
    shell::App& app, std::string track_id, std::string attempt_id);
boost::asio::awaitable<std::expected<bool, std::string>> native_select_live_text_track(
    shell::App& app, std::optional<std::string> track_id, std::string attempt_id);

// Sends Shutdown to the worker if it ever started; never waits and never fails.
void shutdown_live_worker();

// For the program's end, after its main loop: gives a worker that is still letting go of libmpv
// up to `timeout` to finish, so that the process does not unload what it still runs. Answers
// whether it has ended (or never started).
bool wait_for_live_worker_end(std::chrono::milliseconds timeout);

}  // namespace orvane::native_live_player

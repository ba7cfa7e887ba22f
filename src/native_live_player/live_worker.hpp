#pragma once

// The live worker: one thread per run that owns the player, the surface and the attempt, and the
// command channel through which the rest of the program talks to it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/poisonable_mutex.hpp"
#include "native_live_player/live_payloads.hpp"
#include "native_live_player/live_platform.hpp"
#include "native_live_player/live_playback_request.hpp"

namespace orvane::native_live_player {

// The worker thread's name. Linux keeps the first 15 bytes of it as the kernel's thread name.
inline constexpr std::string_view kLiveWorkerThreadName = "orvane-windows-libmpv";
inline constexpr auto kLiveWorkerReplyTimeout = std::chrono::seconds(5);

using PlaybackAnswer = std::expected<NativeLivePlaybackReply, std::string>;

namespace live_worker_command {
struct Shutdown {};
// Play and Update alike: the worker handles both the same way.
struct Play {
  NativeLivePlaybackRequest request;
  std::shared_ptr<std::promise<PlaybackAnswer>> reply;
};
struct Stop {
  std::shared_ptr<std::promise<std::expected<void, std::string>>> reply;
};
struct SelectTrack {
  TrackKind kind;
  std::string attempt_id;
  std::optional<std::string> track_id;
  std::shared_ptr<std::promise<bool>> reply;
};
}  // namespace live_worker_command

using LiveWorkerCommand =
    std::variant<live_worker_command::Shutdown, live_worker_command::Play,
                 live_worker_command::Stop, live_worker_command::SelectTrack>;

// Unbounded, one receiver. Once the worker has ended every send fails.
class LiveWorkerChannel {
 public:
  bool send(LiveWorkerCommand command);
  // Waits at most `timeout` for one command; with none, until one comes.
  std::optional<LiveWorkerCommand> receive(std::optional<std::chrono::milliseconds> timeout);
  void close();
  // Told by the worker when it has let go of everything, player and surface included.
  void mark_ended();
  bool wait_ended(std::chrono::milliseconds timeout);

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<LiveWorkerCommand> commands_;
  bool closed_ = false;
  bool ended_ = false;
};

// Makes the worker's platform; runs on the worker thread, once.
using LivePlatformFactory = std::function<std::unique_ptr<LivePlatform>()>;

// The slot that holds the worker's sending end once it has started; never cleared.
class LiveWorkerSlot {
 public:
  // The sending end, starting the worker if none has started yet.
  std::expected<std::shared_ptr<LiveWorkerChannel>, std::string> sender(
      const LivePlatformFactory& factory);
  // Sends Shutdown if the worker ever started; never waits, never fails.
  void shutdown();
  // Whether the worker, if it ever started, has ended within `timeout`.
  bool wait_ended(std::chrono::milliseconds timeout);

 private:
  common::PoisonableMutex<std::shared_ptr<LiveWorkerChannel>> channel_;
};

// The one slot of the process.
LiveWorkerSlot& live_worker_slot();

// The exchanges of the commands: send, then wait for the worker's answer at most 5 s. They block
// the calling thread while they wait.
PlaybackAnswer send_live_playback_request(LiveWorkerSlot& slot, const LivePlatformFactory& factory,
                                          NativeLivePlaybackRequest request);
std::expected<void, std::string> send_live_stop(LiveWorkerSlot& slot,
                                                const LivePlatformFactory& factory);
std::expected<bool, std::string> send_live_track_selection(LiveWorkerSlot& slot,
                                                           const LivePlatformFactory& factory,
                                                           std::string attempt_id,
                                                           std::optional<std::string> track_id,
                                                           TrackKind kind);

// The body of the worker thread.
void live_worker_main(LivePlatformFactory factory, std::shared_ptr<LiveWorkerChannel> channel);

}  // namespace orvane::native_live_player

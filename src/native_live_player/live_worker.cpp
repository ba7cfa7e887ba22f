/*
 * Carries commands from caller threads to one detached worker thread and brings the answers back
 * through promises. A caller gets the channel from the slot, which starts the worker on first use,
 * then queues a command and blocks for the reply. live_worker_main takes the commands in order and
 * runs them on its LiveSession. The end goes in steps: Shutdown stops the loop, close refuses new
 * commands and drops queued ones, and mark_ended follows once session and platform are gone.
 */
#include "native_live_player/live_worker.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "common/log.hpp"
#include "native_live_player/live_session.hpp"

namespace orvane::native_live_player {
namespace {

// The longest pause between two service() passes while an attempt is open and no command comes.
constexpr auto kCommandWait = std::chrono::milliseconds(10);

const std::string kUnavailable = "Windows live-TV worker is unavailable";
const std::string kNoAnswer = "Windows live-TV worker did not respond in time";

// The promise is moved into the command, so no reference to it stays here: when the channel drops
// the command, the promise breaks and get() throws, instead of the wait running its full 5 s. A
// timeout does not withdraw the command; the worker may still carry it out, and its answer then
// goes unread.
template <class T, class Make>
std::expected<T, std::string> exchange(LiveWorkerSlot& slot, const LivePlatformFactory& factory,
                                       Make make_command, const std::string& timeout_text) {
  auto channel = slot.sender(factory);
  if (!channel) return std::unexpected(std::move(channel.error()));
  auto reply = std::make_shared<std::promise<T>>();
  auto answer = reply->get_future();
  if (!(*channel)->send(make_command(std::move(reply)))) return std::unexpected(kUnavailable);
  if (answer.wait_for(kLiveWorkerReplyTimeout) != std::future_status::ready) {
    return std::unexpected(timeout_text);
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {
    // The worker ended with the command still queued: its reply went unanswered.
    return std::unexpected(kUnavailable);
  }
}

void name_this_thread() {
  // pthread_setname_np refuses names longer than 15 bytes plus the terminator; the cut leaves
  // "orvane-windows-".
  const std::string name(kLiveWorkerThreadName.substr(0, 15));
  pthread_setname_np(pthread_self(), name.c_str());
}

}  // namespace

bool LiveWorkerChannel::send(LiveWorkerCommand command) {
  {
    std::lock_guard guard(lock_);
    if (closed_) return false;
    commands_.push_back(std::move(command));
  }
  ready_.notify_one();
  return true;
}

// Does not look at closed_: the worker itself calls close, after its last receive.
std::optional<LiveWorkerCommand> LiveWorkerChannel::receive(
    std::optional<std::chrono::milliseconds> timeout) {
  std::unique_lock guard(lock_);
  const auto queued = [&] { return !commands_.empty(); };
  if (!timeout) {
    ready_.wait(guard, queued);
  } else if (!ready_.wait_for(guard, *timeout, queued)) {
    return std::nullopt;
  }
  LiveWorkerCommand command = std::move(commands_.front());
  commands_.pop_front();
  return command;
}

void LiveWorkerChannel::close() {
  // Declared outside the locked block, so the dropped commands are destroyed, and their promises
  // broken, after the lock is released.
  std::deque<LiveWorkerCommand> dropped;
  {
    std::lock_guard guard(lock_);
    closed_ = true;
    dropped.swap(commands_);
  }
  // Dropping the queued commands breaks their promises, so their senders stop waiting.
}

void LiveWorkerChannel::mark_ended() {
  {
    std::lock_guard guard(lock_);
    ended_ = true;
  }
  // receive and wait_ended share this condition variable, so all waiters are woken and each tests
  // its own condition.
  ready_.notify_all();
}

bool LiveWorkerChannel::wait_ended(std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock_);
  return ready_.wait_for(guard, timeout, [&] { return ended_; });
}

std::expected<std::shared_ptr<LiveWorkerChannel>, std::string> LiveWorkerSlot::sender(
    const LivePlatformFactory& factory) {
  auto slot = channel_.lock();
  if (!slot) return std::unexpected(std::string("Windows live-TV worker lock is poisoned"));
  // The lock is held from this test until the new channel is stored, so two first callers cannot
  // start two workers. The channel of an ended worker is returned here as well, and sends on it
  // fail.
  if (**slot) return **slot;
  auto channel = std::make_shared<LiveWorkerChannel>();
  try {
    // If the thread cannot start, the slot stays empty and the next call tries again.
    std::thread(live_worker_main, factory, channel).detach();
  } catch (const std::system_error& error) {
    return std::unexpected("failed to start Windows live-TV worker: " + std::string(error.what()));
  }
  **slot = channel;
  return channel;
}

void LiveWorkerSlot::shutdown() {
  auto slot = channel_.lock();
  // Shutdown takes its place in the queue, so commands sent earlier are run and answered first.
  if (slot && **slot) (**slot)->send(live_worker_command::Shutdown{});
}

bool LiveWorkerSlot::wait_ended(std::chrono::milliseconds timeout) {
  std::shared_ptr<LiveWorkerChannel> channel;
  // The channel is copied out so that the slot's lock is released before the wait; otherwise
  // sender() would block for as long as the wait lasts.
  if (auto slot = channel_.lock()) channel = **slot;
  return !channel || channel->wait_ended(timeout);
}

LiveWorkerSlot& live_worker_slot() {
  static LiveWorkerSlot slot;
  return slot;
}

PlaybackAnswer send_live_playback_request(LiveWorkerSlot& slot, const LivePlatformFactory& factory,
                                          NativeLivePlaybackRequest request) {
  auto answer = exchange<PlaybackAnswer>(
      slot, factory,
      [&](auto reply) { return live_worker_command::Play{std::move(request), std::move(reply)}; },
      kNoAnswer);
  // The outer error means that the exchange failed, the inner one is the worker's own; callers see
  // both as one error text.
  if (!answer) return std::unexpected(std::move(answer.error()));
  return std::move(*answer);
}

std::expected<void, std::string> send_live_stop(LiveWorkerSlot& slot,
                                                const LivePlatformFactory& factory) {
  auto answer = exchange<std::expected<void, std::string>>(
      slot, factory, [](auto reply) { return live_worker_command::Stop{std::move(reply)}; },
      "Windows live-TV worker did not stop in time");
  if (!answer) return std::unexpected(std::move(answer.error()));
  return *answer;
}

std::expected<bool, std::string> send_live_track_selection(LiveWorkerSlot& slot,
                                                           const LivePlatformFactory& factory,
                                                           std::string attempt_id,
                                                           std::optional<std::string> track_id,
                                                           TrackKind kind) {
  return exchange<bool>(
      slot, factory,
      [&](auto reply) {
        return live_worker_command::SelectTrack{kind, std::move(attempt_id), std::move(track_id),
                                                std::move(reply)};
      },
      kNoAnswer);
}

void live_worker_main(LivePlatformFactory factory, std::shared_ptr<LiveWorkerChannel> channel) {
  name_this_thread();
  std::unique_ptr<LivePlatform> platform = factory();
  if (!platform) {
    // Nothing to play with (no display, say): every command answers that the worker is gone.
    channel->close();
    channel->mark_ended();
    common::log(common::LogLevel::kWarn, "[native-live] no live player platform");
    return;
  }
  {
    // The session keeps a reference to the platform, so this block must end before
    // platform.reset().
    LiveSession session(*platform);
    for (bool running = true; running;) {
      session.service();
      // While nothing plays the worker sleeps until a command comes: a program at rest on the
      // TV page wakes no thread.
      auto command =
          channel->receive(session.needs_service() ? std::optional(kCommandWait) : std::nullopt);
      if (!command) continue;
      std::visit(
          [&](auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, live_worker_command::Shutdown>) {
              running = false;
            } else if constexpr (std::is_same_v<C, live_worker_command::Play>) {
              c.reply->set_value(session.play(std::move(c.request)));
            } else if constexpr (std::is_same_v<C, live_worker_command::Stop>) {
              session.stop();
              c.reply->set_value({});
            } else {
              c.reply->set_value(session.select_track(c.attempt_id, c.track_id, c.kind));
            }
          },
          *command);
    }
    // Closing before the session is torn down lets callers with queued commands fail at once
    // instead of waiting for the teardown.
    channel->close();
  }
  platform.reset();
  channel->mark_ended();
  common::log(common::LogLevel::kInfo, "[native-live] worker ended");
}

}  // namespace orvane::native_live_player

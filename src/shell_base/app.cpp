/*
 * Passes events to an exchangeable emitter and stops the runtime's threads before the members
 * their tasks use go.
 */
#include "shell_base/app.hpp"

namespace orvane::shell {

App::App(AppFolders folders, AsyncRuntime::Threads threads)
    : folders_(std::move(folders)), runtime_(threads) {}

App::~App() { runtime_.shutdown(); }

void App::set_event_emitter(EventEmitter emitter) {
  std::unique_lock lock(emitter_lock_);
  emitter_ = std::move(emitter);
}

std::expected<void, std::string> App::emit(std::string_view event, const Json& payload) const {
  EventEmitter emitter;
  {
    // Copied so that the call runs unlocked; an emitter that sets another would otherwise
    // deadlock.
    std::shared_lock lock(emitter_lock_);
    emitter = emitter_;
  }
  if (!emitter) return std::unexpected(std::string("no event listener is attached"));
  return emitter(event, payload);
}

}  // namespace orvane::shell

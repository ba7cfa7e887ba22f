#pragma once

// The application handle that every command handler may take: managed state by type, the
// event emitter, the async run time and the application folders.

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "common/json_reader.hpp"
#include "shell_base/app_folders.hpp"
#include "shell_base/async_runtime.hpp"

namespace orvane::shell {

using common::Json;

// Delivers a named event with its payload to every listener of the web front end.
using EventEmitter =
    std::function<std::expected<void, std::string>(std::string_view event, const Json& payload)>;

class App {
 public:
  App(AppFolders folders, AsyncRuntime::Threads threads);
  explicit App(AppFolders folders) : App(std::move(folders), AsyncRuntime::Threads{}) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // Registers the one instance of T; a second registration of the same type keeps the first
  // and answers false.
  template <class T, class... Args>
  bool manage(Args&&... args) {
    std::unique_lock lock(states_lock_);
    auto [it, inserted] = states_.try_emplace(std::type_index(typeid(T)));
    if (inserted) it->second = std::make_shared<T>(std::forward<Args>(args)...);
    return inserted;
  }

  // The managed T, or nullptr when none was registered.
  template <class T>
  T* try_state() const {
    std::shared_lock lock(states_lock_);
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // The managed T. Asking for a type that start-up never registered is a programming fault.
  template <class T>
  T& state() const {
    if (T* found = try_state<T>()) return *found;
    std::fprintf(stderr, "state of type %s was never managed\n", typeid(T).name());
    std::abort();
  }

  // Set once by the shell before the first command runs.
  void set_event_emitter(EventEmitter emitter);
  // Fails when no emitter is set or the emitter fails; callers may ignore the failure.
  std::expected<void, std::string> emit(std::string_view event, const Json& payload) const;

  AsyncRuntime& runtime() { return runtime_; }
  const AppFolders& folders() const { return folders_; }

 private:
  AppFolders folders_;
  mutable std::shared_mutex states_lock_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  mutable std::shared_mutex emitter_lock_;
  EventEmitter emitter_;
  // Last, so that it stops (and destroys unfinished tasks) before the state they use goes.
  AsyncRuntime runtime_;
};

}  // namespace orvane::shell

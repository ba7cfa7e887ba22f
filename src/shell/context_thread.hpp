#pragma once

// Builds the application context on a thread of its own with an 8 MiB stack: the generated
// context is deep, and the main thread's stack is not ours to size.

#include <functional>
#include <optional>
#include <utility>

namespace orvane::shell {

inline constexpr std::size_t kContextThreadStackSize = 8 * 1024 * 1024;

// Runs `work` on the context thread and waits for it. A thread that cannot be created ends the
// program ("unable to create thread with 8MiB stack: ..."); `work` that throws writes one line
// to standard error and ends the process with exit code 101, before any window exists.
void run_on_context_thread(const std::function<void()>& work);

template <class T>
T build_on_context_thread(const std::function<T()>& build) {
  std::optional<T> result;
  run_on_context_thread([&] { result.emplace(build()); });
  return std::move(*result);
}

}  // namespace orvane::shell

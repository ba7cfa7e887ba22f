/*
 * Keeps the actions in one deque behind a mutex, added at the back and taken from the front, so
 * they come out in the order they were pushed.
 */
#include "native_live_player/live_action_queue.hpp"

#include <deque>

#include "common/poisonable_mutex.hpp"

namespace orvane::native_live_player {
namespace {

common::PoisonableMutex<std::deque<NativeLiveAction>>& live_action_queue() {
  static common::PoisonableMutex<std::deque<NativeLiveAction>> queue;
  return queue;
}

}  // namespace

void push_live_action(NativeLiveAction action) {
  auto queue = live_action_queue().lock();
  // If the lock does not give access to the queue, the action is dropped without notice.
  if (queue) (*queue)->push_back(std::move(action));
}

std::optional<NativeLiveAction> take_live_action() {
  auto queue = live_action_queue().lock();
  if (!queue || (*queue)->empty()) return std::nullopt;
  // Moved out first, because pop_front destroys the element.
  NativeLiveAction front = std::move((*queue)->front());
  (*queue)->pop_front();
  return front;
}

Json native_take_live_action() {
  auto action = take_live_action();
  return action ? encode_live_action(*action) : Json(nullptr);
}

}  // namespace orvane::native_live_player

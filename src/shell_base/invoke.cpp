/*
 * Delivers a call's answer at most once, and the unanswered error when a resolver is overwritten
 * or destroyed first.
 */
#include "shell_base/invoke.hpp"

namespace orvane::shell {

Resolver& Resolver::operator=(Resolver&& other) noexcept {
  if (this != &other) {
    if (answer_) answer_(std::unexpected(Json(kUnansweredError)));
    answer_ = std::exchange(other.answer_, nullptr);
  }
  return *this;
}

Resolver::~Resolver() {
  if (answer_) answer_(std::unexpected(Json(kUnansweredError)));
}

void Resolver::answer(InvokeAnswer answer) {
  // Emptied before the call, so a nested answer finds nothing to deliver.
  if (auto deliver = std::exchange(answer_, nullptr)) deliver(std::move(answer));
}

}  // namespace orvane::shell

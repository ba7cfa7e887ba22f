#pragma once

// One call of a command by the web front end, as the shell hands it to the dispatcher.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/json_reader.hpp"

namespace orvane::shell {

class App;

using common::Json;

// The answer of a call: the result value, or the error value (a text for every command but
// `open_in_vlc`, whose error is an object).
using InvokeAnswer = std::expected<Json, Json>;

// Answers a call exactly once. A resolver that is dropped unanswered answers
// kUnansweredError, so the caller never waits for ever. Answering may happen on any thread.
class Resolver {
 public:
  using Answer = std::function<void(InvokeAnswer)>;

  static constexpr const char* kUnansweredError = "the command ended without answering";

  explicit Resolver(Answer answer) : answer_(std::move(answer)) {}
  Resolver(Resolver&& other) noexcept : answer_(std::exchange(other.answer_, nullptr)) {}
  Resolver& operator=(Resolver&& other) noexcept;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;
  ~Resolver();

  void resolve(Json value) { answer(InvokeAnswer(std::move(value))); }
  void reject(Json error) { answer(std::unexpected(std::move(error))); }
  // A second answer is ignored.
  void answer(InvokeAnswer answer);

  // True once answered, and for a resolver whose call was handed on to another.
  bool answered() const { return !answer_; }

 private:
  Answer answer_;
};

// A raw byte payload sent in place of the JSON arguments.
using InvokeBytes = std::vector<std::uint8_t>;
using InvokeArgs = std::variant<Json, InvokeBytes>;

struct Invoke {
  std::string command;
  InvokeArgs args;
  Resolver resolver;
  App& app;
};

}  // namespace orvane::shell

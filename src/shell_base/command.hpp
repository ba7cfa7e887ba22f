#pragma once

// How a command is declared: its name, whether it runs at once or as a task, its arguments by
// key and kind in the order they are read, and its handler. A row of the command table is
//
//   sync_command<&greet>("greet", text("name")),
//   async_command<&native_select_live_text_track>(
//       "native_select_live_text_track", optional_text("trackId"), text("attemptId")),
//
// A handler takes the application handle first when it wants it (App&), then the arguments;
// it answers a value or std::expected<value, error>. An asynchronous handler answers the same
// through boost::asio::awaitable<...>. Values and errors become JSON through their to_json;
// void and an absent std::optional answer null, and a text error answers a JSON string.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/json_reader.hpp"
#include "common/record_reader.hpp"
#include "shell_base/app.hpp"
#include "shell_base/invoke.hpp"

namespace orvane::shell {

// An argument: read from the key of the call's JSON object as a T.
template <class T>
struct Arg {
  std::string_view key;
};

// The argument kinds.
constexpr Arg<std::string> text(std::string_view key) { return {key}; }
constexpr Arg<std::optional<std::string>> optional_text(std::string_view key) { return {key}; }
constexpr Arg<bool> boolean(std::string_view key) { return {key}; }
constexpr Arg<std::optional<std::uint64_t>> optional_u64(std::string_view key) { return {key}; }
constexpr Arg<std::optional<std::map<std::string, std::string>>> optional_text_map(
    std::string_view key) {
  return {key};
}
template <common::RecordType T>
constexpr Arg<T> record(std::string_view key) {
  return {key};
}

enum class Runs { sync, async, blocking };

struct Command {
  std::string_view name;
  Runs runs;
  // Takes the call over: answers it at once (sync) or starts its task (async).
  std::function<void(Invoke&&)> start;
};

// "invalid args `{key}` for command `{command}`: {reason}".
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);

namespace detail {

template <class T>
struct IsOptionalArg : std::false_type {};
template <class T>
struct IsOptionalArg<std::optional<T>> : std::true_type {};

// The key's JSON value, or the reason it cannot be read; none for an optional argument whose
// key is absent.
std::expected<const Json*, std::string> find_argument(const InvokeArgs& args,
                                                      std::string_view command,
                                                      std::string_view key, bool optional);

template <class T>
std::expected<T, std::string> read_argument(const InvokeArgs& args, std::string_view command,
                                            std::string_view key) {
  auto found = find_argument(args, command, key, IsOptionalArg<T>::value);
  if (!found) return std::unexpected(invalid_args(key, command, found.error()));
  if (*found == nullptr) return T{};
  auto value = common::read_json<T>(**found);
  if (!value) return std::unexpected(invalid_args(key, command, value.error()));
  return value;
}

// Reads every argument in order; the first that cannot be read answers its error and the rest
// are not looked at.
template <class... T>
std::expected<std::tuple<T...>, std::string> read_arguments(const InvokeArgs& args,
                                                            std::string_view command,
                                                            const std::tuple<Arg<T>...>& declared) {
  std::tuple<std::optional<T>...> values;
  std::optional<std::string> error;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    [[maybe_unused]] auto read_one = [&]<std::size_t J>() {
      if (error) return;
      using Value = std::tuple_element_t<J, std::tuple<T...>>;
      auto value = read_argument<Value>(args, command, std::get<J>(declared).key);
      if (value) {
        std::get<J>(values).emplace(std::move(*value));
      } else {
        error = std::move(value.error());
      }
    };
    (read_one.template operator()<I>(), ...);
  }
  (std::index_sequence_for<T...>{});
  if (error) return std::unexpected(std::move(*error));
  return std::apply([](auto&... value) { return std::tuple<T...>(std::move(*value)...); }, values);
}

template <class T>
Json to_answer_json(T&& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (IsOptionalArg<V>::value) {
    return value ? to_answer_json(std::move(*value)) : Json(nullptr);
  } else {
    return Json(std::forward<T>(value));
  }
}

template <class E>
Json to_error_json(E&& error) {
  return Json(std::forward<E>(error));
}

template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};

// Answers the call with what the handler gave.
template <class Result>
void answer(Resolver& resolver, Result&& result) {
  using R = std::remove_cvref_t<Result>;
  if constexpr (IsExpected<R>::value) {
    if (!result) {
      resolver.reject(to_error_json(std::move(result.error())));
    } else if constexpr (std::is_void_v<typename R::value_type>) {
      resolver.resolve(Json(nullptr));
    } else {
      resolver.resolve(to_answer_json(std::move(*result)));
    }
  } else {
    resolver.resolve(to_answer_json(std::forward<Result>(result)));
  }
}

template <auto Handler, class... T>
decltype(auto) call_handler(App& app, std::tuple<T...>& values) {
  return std::apply(
      [&](auto&... value) -> decltype(auto) {
        if constexpr (std::is_invocable_v<decltype(Handler), App&, T&...>) {
          return std::invoke(Handler, app, value...);
        } else {
          return std::invoke(Handler, value...);
        }
      },
      values);
}

// Calls the handler and answers with what it gave.
template <auto Handler, class... T>
void run_now(Invoke& invoke, std::tuple<T...>& values) {
  if constexpr (std::is_void_v<decltype(call_handler<Handler>(invoke.app, values))>) {
    call_handler<Handler>(invoke.app, values);
    invoke.resolver.resolve(Json(nullptr));
  } else {
    answer(invoke.resolver, call_handler<Handler>(invoke.app, values));
  }
}

template <auto Handler, class... T>
boost::asio::awaitable<void> run_async(Invoke invoke, std::tuple<Arg<T>...> declared) {
  auto values = read_arguments(invoke.args, invoke.command, declared);
  if (!values) {
    invoke.resolver.reject(Json(std::move(values.error())));
    co_return;
  }
  if constexpr (std::is_void_v<typename decltype(call_handler<Handler>(invoke.app,
                                                                       *values))::value_type>) {
    co_await call_handler<Handler>(invoke.app, *values);
    invoke.resolver.resolve(Json(nullptr));
  } else {
    answer(invoke.resolver, co_await call_handler<Handler>(invoke.app, *values));
  }
}

}  // namespace detail

// A command that runs to completion on the thread that delivered the call.
template <auto Handler, class... T>
Command sync_command(std::string_view name, Arg<T>... args) {
  return {name, Runs::sync, [declared = std::tuple<Arg<T>...>(args...)](Invoke&& invoke) {
            auto values = detail::read_arguments(invoke.args, invoke.command, declared);
            if (!values) {
              invoke.resolver.reject(Json(std::move(values.error())));
              return;
            }
            detail::run_now<Handler>(invoke, *values);
          }};
}

// A command whose handler may wait long: on another process (the desktop's Secret Service) or on
// the disk (a catalog saved with a flush). It runs on the blocking pool, so that the thread that
// delivered the call and every other command go on meanwhile. The handler bounds its own waits.
template <auto Handler, class... T>
Command blocking_command(std::string_view name, Arg<T>... args) {
  return {name, Runs::blocking, [declared = std::tuple<Arg<T>...>(args...)](Invoke&& invoke) {
            auto values = detail::read_arguments(invoke.args, invoke.command, declared);
            if (!values) {
              invoke.resolver.reject(Json(std::move(values.error())));
              return;
            }
            auto pool = invoke.app.runtime().blocking_executor();
            boost::asio::post(pool, [invoke = std::move(invoke),
                                     values = std::move(*values)]() mutable {
              detail::run_now<Handler>(invoke, values);
            });
          }};
}

// A command that runs as a task on the async run time and answers when the task ends.
template <auto Handler, class... T>
Command async_command(std::string_view name, Arg<T>... args) {
  return {name, Runs::async, [declared = std::tuple<Arg<T>...>(args...)](Invoke&& invoke) {
            auto executor = invoke.app.runtime().executor();
            boost::asio::co_spawn(executor,
                                  detail::run_async<Handler, T...>(std::move(invoke), declared),
                                  boost::asio::detached);
          }};
}

}  // namespace orvane::shell

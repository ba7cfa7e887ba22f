#pragma once
// Small pieces shared by the account routes and pages.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "backend.hpp"
#include "http_types.hpp"

namespace orvane::backend {

inline constexpr std::size_t kMinPassword = 8;
inline constexpr std::size_t kMaxPassword = 256;

std::string lower(std::string text);
// The text at `key`, or an empty text when it is missing or not a text.
std::string text_field(const nlohmann::json& body, const char* key);
void field_error(ApiError& error, const std::string& field, const char* code, const char* message);
bool plausible_email(const std::string& email);
// Adds the field errors of a new `password` and its `passwordConfirm`.
void check_new_password(ApiError& error, const nlohmann::json& body);
// Counts an attempt against the limit of `key`; false once the limit is reached.
bool within(Backend& backend, const std::string& key, RateLimiter::Limit limit);
// The `exp` claim of a token issued now that lives `lifetime`.
std::int64_t expiry(Backend& backend, std::chrono::seconds lifetime);

// Slow hashing runs on the hashing pool; the coroutine resumes on its own executor after it.
template <typename Work>
auto on_hash_pool(Backend& backend, Work work) -> boost::asio::awaitable<decltype(work())> {
  co_return co_await boost::asio::co_spawn(
      backend.hash_pool, [&]() -> boost::asio::awaitable<decltype(work())> { co_return work(); },
      boost::asio::use_awaitable);
}

}  // namespace orvane::backend

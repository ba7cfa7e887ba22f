/*
 * Reads and checks the values of account requests, and ties the rate limiter and token expiry to
 * the backend's clock. Field errors are added to an ApiError instead of ending the request, so a
 * caller can gather several and then test whether `data` is empty.
 */
#include "auth_helpers.hpp"

#include <algorithm>
#include <cctype>

namespace orvane::backend {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string text_field(const nlohmann::json& body, const char* key) {
  // On a body that is no object, find gives end(), so an array or a number reads as having no
  // text.
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void field_error(ApiError& error, const std::string& field, const char* code, const char* message) {
  error.data[field] = {{"code", code}, {"message", message}};
}

bool plausible_email(const std::string& email) {
  if (email.size() > 254) return false;
  auto at = email.find('@');
  if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos) {
    return false;
  }
  auto dot = email.find('.', at);
  if (dot == std::string::npos || dot == at + 1 || email.back() == '.') return false;
  // Blanks and control characters, line breaks among them, are refused; bytes from 0x80 up pass.
  return std::none_of(email.begin(), email.end(), [](unsigned char c) {
    return c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '"' || c == ',';
  });
}

void check_new_password(ApiError& error, const nlohmann::json& body) {
  std::string password = text_field(body, "password");
  // Sizes count bytes, so four two-byte letters reach the minimum of 8. A mismatch is reported
  // only once the length fits.
  if (password.size() < kMinPassword || password.size() > kMaxPassword) {
    field_error(error, "password", "validation_length_out_of_range",
                "Must be between 8 and 256 characters.");
  } else if (text_field(body, "passwordConfirm") != password) {
    field_error(error, "passwordConfirm", "validation_values_mismatch", "Values don't match.");
  }
}

bool within(Backend& backend, const std::string& key, RateLimiter::Limit limit) {
  return backend.limiter.allow(key, limit, backend.now());
}

std::int64_t expiry(Backend& backend, std::chrono::seconds lifetime) {
  // The fraction of a second is cut: 100.9 s plus a lifetime of 60 s gives 160.
  return std::chrono::duration_cast<std::chrono::seconds>(
             (backend.now() + lifetime).time_since_epoch())
      .count();
}

}  // namespace orvane::backend

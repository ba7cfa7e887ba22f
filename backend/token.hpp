#pragma once

#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvane::backend {

// What a token is for; each kind is signed with its own key, so one can never stand for another.
enum class TokenPurpose { kAuth, kVerification, kPasswordReset };

// HS256 tokens. The key of every token is the server's secret, the purpose and the account's
// own token key: renewing that key (on a password reset) ends every token issued before.
class TokenSigner {
 public:
  explicit TokenSigner(std::string secret) : secret_(std::move(secret)) {}

  std::string sign(TokenPurpose purpose, std::string_view account_key,
                   const nlohmann::json& claims) const;

  // Reads the claims without trusting them: the caller needs the account id to find its key.
  static std::expected<nlohmann::json, std::string> peek(std::string_view token);

  // Checks the header, signature and expiry; answers the claims.
  std::expected<nlohmann::json, std::string> verify(
      TokenPurpose purpose, std::string_view account_key, std::string_view token,
      std::chrono::system_clock::time_point now) const;

 private:
  std::string key_for(TokenPurpose purpose, std::string_view account_key) const;
  std::string secret_;
};

std::string base64url(std::string_view bytes);
std::expected<std::string, std::string> from_base64url(std::string_view text);

}  // namespace orvane::backend

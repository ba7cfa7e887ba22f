/*
 * Makes and checks tokens of the form header.payload.signature, each part base64url without
 * padding. `sign` writes the purpose into the claims and signs the first two parts; `verify`
 * parses through `peek`, then checks signature, type and expiry in that order. A caller holding
 * only a token peeks to learn whose key applies, and may rely on the claims only once `verify` has
 * answered them.
 */
#include "token.hpp"

#include <sodium.h>

#include <array>

namespace orvane::backend {
namespace {

constexpr std::string_view kHeader = R"({"alg":"HS256","typ":"JWT"})";

std::string hmac(std::string_view key, std::string_view message) {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                              key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> out{};
  crypto_auth_hmacsha256_final(&state, out.data());
  return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// These names go into both the signing key and the `type` claim, so changing one ends the tokens
// of that purpose already handed out.
std::string_view purpose_name(TokenPurpose purpose) {
  switch (purpose) {
    case TokenPurpose::kAuth:
      return "auth";
    case TokenPurpose::kVerification:
      return "verification";
    case TokenPurpose::kPasswordReset:
      return "passwordReset";
  }
  return "";
}

}  // namespace

std::string base64url(std::string_view bytes) {
  // The length libsodium answers includes a terminating zero, which is cut off again below.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                  '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.size() - 1);  // the terminator
  return out;
}

std::expected<std::string, std::string> from_base64url(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success. Comparing `end` with the end of the text is what refuses "QUJD!".
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected("bad base64");
  }
  out.resize(length);
  return out;
}

std::string TokenSigner::key_for(TokenPurpose purpose, std::string_view account_key) const {
  std::string key = secret_;
  // Appended as a character, since the literal "\0" would append nothing. The zero bytes mark
  // where the secret and the purpose end.
  key += '\0';
  key += purpose_name(purpose);
  key += '\0';
  key += account_key;
  return key;
}

std::string TokenSigner::sign(TokenPurpose purpose, std::string_view account_key,
                              const nlohmann::json& claims) const {
  nlohmann::json body = claims;
  // Replaces any `type` the caller put among the claims, so the claim and the key agree.
  body["type"] = purpose_name(purpose);
  std::string signing_input = base64url(kHeader) + "." + base64url(body.dump());
  return signing_input + "." + base64url(hmac(key_for(purpose, account_key), signing_input));
}

std::expected<nlohmann::json, std::string> TokenSigner::peek(std::string_view token) {
  auto first = token.find('.');
  // Exactly two dots are required: "a.b" and "a.b.c.d" are both malformed. A missing first dot is
  // passed on as npos, because npos + 1 would wrap to 0.
  auto second = token.find('.', first == std::string_view::npos ? first : first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos ||
      token.find('.', second + 1) != std::string_view::npos) {
    return std::unexpected("malformed token");
  }
  auto header = from_base64url(token.substr(0, first));
  auto payload = from_base64url(token.substr(first + 1, second - first - 1));
  if (!header || !payload) return std::unexpected("malformed token");
  auto header_json = nlohmann::json::parse(*header, nullptr, false);
  // Only our own algorithm: a token naming "none" or another one is not ours.
  if (!header_json.is_object() || header_json.value("alg", "") != "HS256") {
    return std::unexpected("unsupported token algorithm");
  }
  auto claims = nlohmann::json::parse(*payload, nullptr, false);
  if (!claims.is_object()) return std::unexpected("malformed token");
  return claims;
}

std::expected<nlohmann::json, std::string> TokenSigner::verify(
    TokenPurpose purpose, std::string_view account_key, std::string_view token,
    std::chrono::system_clock::time_point now) const {
  auto claims = peek(token);
  if (!claims) return claims;
  auto last = token.rfind('.');
  auto signature = from_base64url(token.substr(last + 1));
  std::string expected = hmac(key_for(purpose, account_key), token.substr(0, last));
  // The sizes must match first, as `sodium_memcmp` reads the same number of bytes from both sides.
  // It compares in constant time, so timing does not tell how many bytes were right.
  if (!signature || signature->size() != expected.size() ||
      sodium_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return std::unexpected("bad token signature");
  }
  // Indexing adds a null for a missing claim, which then fails the type test; the same holds for
  // `exp`.
  const auto& type = (*claims)["type"];
  if (!type.is_string() || type.get<std::string>() != purpose_name(purpose)) {
    return std::unexpected("wrong token type");
  }
  const auto& exp = (*claims)["exp"];
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // A token is over in the very second it names: `exp` 1000 passes at 999 and fails at 1000.
  if (!exp.is_number_integer() || exp.get<std::int64_t>() <= seconds) {
    return std::unexpected("token expired");
  }
  return claims;
}

}  // namespace orvane::backend

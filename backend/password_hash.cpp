/*
 * Hashes and verifies passwords with libsodium, whose result string carries its own salt and cost
 * settings.
 */
#include "password_hash.hpp"

#include <sodium.h>

namespace orvane::backend {

std::expected<std::string, std::string> hash_password(std::string_view password) {
  std::string out(crypto_pwhash_STRBYTES, '\0');
  if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::unexpected("password hashing ran out of memory");
  }
  // The buffer has the maximum size; cutting at the first NUL keeps the padding out of the stored
  // text.
  out.resize(out.find('\0'));
  return out;
}

bool verify_password(std::string_view stored_hash, std::string_view password) {
  // libsodium expects a NUL-terminated string, which a view does not promise.
  std::string hash(stored_hash);
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

const std::string& decoy_password_hash() {
  // Computed once, so the first call also pays for a full hash.
  static const std::string hash = [] {
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    return hash_password(std::string_view(reinterpret_cast<const char*>(random), sizeof random))
        .value_or("");
  }();
  return hash;
}

}  // namespace orvane::backend

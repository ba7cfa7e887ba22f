#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "common/minisign_error.hpp"
#include "common/minisign_public_key.hpp"
#include "common/minisign_signature.hpp"

namespace orvane::minisign {

using Digest = std::array<std::uint8_t, crypto_generichash_BYTES_MAX>;

// The BLAKE2b-512 digest that a prehashed signature signs, taken over data that arrives in pieces,
// so a large file is hashed as it is read and never held whole.
class PrehashDigest {
 public:
  PrehashDigest();
  void update(std::span<const std::uint8_t> piece);
  Digest finish();

 private:
  crypto_generichash_state state_{};
};

// Checks that `signature` was made by `key` over the data whose digest is `digest`, by the minisign
// rules with the legacy form refused: the key ids must match (else UnexpectedKeyId), the signature
// must be prehashed (else UnexpectedAlgorithm), and the signature over the digest and the global
// signature over the signature bytes and the trusted comment must both verify (else
// InvalidSignature).
std::expected<void, Error> verify_digest(const PublicKey& key, const Signature& signature,
                                         const Digest& digest);

// `verify_digest` over the digest of `data`.
std::expected<void, Error> verify(const PublicKey& key, const Signature& signature,
                                  std::span<const std::uint8_t> data);

}  // namespace orvane::minisign

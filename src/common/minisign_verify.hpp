#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "common/minisign_error.hpp"
#include "common/minisign_public_key.hpp"
#include "common/minisign_signature.hpp"

namespace orvane::minisign {

// Checks that `signature` was made by `key` over `data`, by the minisign rules with the legacy
// form refused: the key ids must match (else UnexpectedKeyId), the signature must be prehashed
// (else UnexpectedAlgorithm), and the signature over the BLAKE2b-512 digest of the data and the
// global signature over the signature bytes and the trusted comment must both verify (else
// InvalidSignature).
std::expected<void, Error> verify(const PublicKey& key, const Signature& signature,
                                  std::span<const std::uint8_t> data);

// The BLAKE2b-512 digest that a prehashed signature signs, taken piece by piece, so that a large
// file is checked as it is read instead of from one buffer.
class PrehashDigest {
 public:
  PrehashDigest();
  ~PrehashDigest();
  PrehashDigest(const PrehashDigest&) = delete;
  PrehashDigest& operator=(const PrehashDigest&) = delete;

  void add(std::span<const std::uint8_t> piece);
  std::array<std::uint8_t, 64> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// `verify` for data whose digest was taken with PrehashDigest.
std::expected<void, Error> verify_digest(const PublicKey& key, const Signature& signature,
                                         std::span<const std::uint8_t, 64> digest);

}  // namespace orvane::minisign

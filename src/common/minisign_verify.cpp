/*
 * Decides whether a parsed signature is good for a key and some data. verify hashes the data with
 * a PrehashDigest and hands the result to verify_digest, which callers that hash piece by piece
 * can use directly. The plain comparisons come before the two Ed25519 checks, and the first
 * failure decides the error.
 */
#include "common/minisign_verify.hpp"

#include <array>
#include <cstdlib>
#include <vector>

namespace orvane::minisign {
namespace {

// sodium_init also picks the fastest BLAKE2b for this processor, which the hashing of large
// update files needs; it is safe to call from several threads.
void ensure_sodium() {
  // Initialised once, on the first call; sodium_init gives 1 when the library was already set up,
  // which counts as ready.
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
}

bool ed25519_verifies(std::span<const std::uint8_t, 64> signature,
                      std::span<const std::uint8_t> message,
                      const std::array<std::uint8_t, 32>& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.data()) == 0;
}

}  // namespace

PrehashDigest::PrehashDigest() {
  ensure_sodium();
  // No key, and the full 64-byte output. The length is part of the BLAKE2b parameters, so finish
  // must ask for the same one.
  crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void PrehashDigest::update(std::span<const std::uint8_t> piece) {
  crypto_generichash_update(&state_, piece.data(), piece.size());
}

Digest PrehashDigest::finish() {
  Digest digest{};
  // This ends the state: call finish once, with no update after it.
  crypto_generichash_final(&state_, digest.data(), digest.size());
  return digest;
}

std::expected<void, Error> verify_digest(const PublicKey& key, const Signature& signature,
                                         const Digest& digest) {
  ensure_sodium();
  if (signature.key_id != key.key_id) return std::unexpected(Error::UnexpectedKeyId);
  if (!signature.prehashed) return std::unexpected(Error::UnexpectedAlgorithm);
  if (!ed25519_verifies(signature.signature, digest, key.key)) {
    return std::unexpected(Error::InvalidSignature);
  }

  // The signature's 64 bytes and then the comment, so "tc: one" makes 71 bytes. This ties the
  // comment to this one signature: a comment taken from another signature by the same key fails.
  std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (!ed25519_verifies(signature.global_signature, signed_comment, key.key)) {
    return std::unexpected(Error::InvalidSignature);
  }
  return {};
}

std::expected<void, Error> verify(const PublicKey& key, const Signature& signature,
                                  std::span<const std::uint8_t> data) {
  PrehashDigest digest;
  digest.update(data);
  return verify_digest(key, signature, digest.finish());
}

}  // namespace orvane::minisign

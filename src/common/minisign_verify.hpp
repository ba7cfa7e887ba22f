#pragma once

#include <cstdint>
#include <expected>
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

}  // namespace orvane::minisign

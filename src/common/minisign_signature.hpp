#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/minisign_error.hpp"
#include "common/minisign_public_key.hpp"

namespace orvane::minisign {

// A parsed minisign signature file.
struct Signature {
  // "ED" signs the BLAKE2b-512 digest of the file; legacy "Ed" signs the file's raw bytes.
  bool prehashed = true;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  // The text after "trusted comment: ", covered by the global signature.
  std::string trusted_comment;
  // Signs the signature bytes followed by the trusted comment.
  std::array<std::uint8_t, 64> global_signature{};
};

// Parses the text of a signature file: a line "untrusted comment: ...", the signature line
// (Base64 of the algorithm, the key id and the signature), a line "trusted comment: ..." and the
// global signature line (Base64). Only empty lines may follow, so a final line break is fine.
std::expected<Signature, Error> parse_signature(std::string_view text);

}  // namespace orvane::minisign

#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/minisign_error.hpp"

namespace orvane::minisign {

// The eight bytes that name a key; a signature carries the id of the key that made it.
using KeyId = std::array<std::uint8_t, 8>;

// The id as minisign writes it in comments: 16 upper-case hexadecimal digits of the bytes read
// as a little-endian number.
std::string key_id_hex(const KeyId& id);

// An Ed25519 public key.
struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The key line of a public-key file's text: its first line of at least two characters that
// begins with "RW" (the Base64 of the algorithm "Ed"); none when there is no such line.
std::optional<std::string_view> find_key_line(std::string_view key_file_text);

// Parses a key line: Base64 of the algorithm ("Ed", or "ED"), the key id and the key.
std::expected<PublicKey, Error> parse_public_key(std::string_view key_line);

}  // namespace orvane::minisign

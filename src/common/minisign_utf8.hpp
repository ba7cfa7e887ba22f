#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::minisign {

// Where decoded bytes stop being UTF-8, with a copy of the bytes so that the error says what
// was actually there.
struct Utf8Error {
  std::vector<std::uint8_t> bytes;
  std::size_t valid_up_to = 0;
  // Length of the first ill-formed sequence; none when the bytes end inside a sequence that
  // would still have been well formed had more bytes followed.
  std::optional<std::size_t> error_len;
};

// "InvalidUtf8 { bytes: [104, 255], valid_up_to: 1, error_len: Some(1) }".
std::string describe(const Utf8Error& error);

// The bytes as text when they are well-formed UTF-8 (no overlong forms, surrogates or code
// points above U+10FFFF).
std::expected<std::string_view, Utf8Error> as_utf8(std::span<const std::uint8_t> bytes);

}  // namespace orvane::minisign

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_asset_table.hpp"

namespace orvane::tools {

// "'sha256-" + padded standard Base64 of the SHA-256 of `bytes` + "'".
std::string sha256_source(std::string_view bytes);

struct HashSource {
  shell::CspHashKind kind;
  std::string source;
};

// The hash sources of the inline script and style elements of an HTML page, in document order.
// An element with a `src` attribute is a file of its own (hashed globally), and one with a
// `nonce` attribute is admitted by its nonce, so neither is hashed here.
std::vector<HashSource> inline_element_hashes(std::string_view html);

}  // namespace orvane::tools

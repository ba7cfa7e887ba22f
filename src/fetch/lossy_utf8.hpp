#pragma once

#include <string>

namespace orvane::fetch {

// Decodes bytes as UTF-8 the way a browser does: each maximal ill-formed subsequence becomes one
// U+FFFD. Valid input is handed back without a copy.
std::string decode_utf8_lossy(std::string bytes);

}  // namespace orvane::fetch

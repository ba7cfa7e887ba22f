#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http_types.hpp"

namespace orvane::backend {

// Percent-decoding as in form-urlencoded text ("+" is a space); nothing on a bad escape.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") as %XX.
std::string percent_encode(std::string_view text);

// The query of a request target; a key given twice keeps its first value. Nothing when an escape
// is malformed.
std::optional<QueryParams> parse_query(std::string_view query);

}  // namespace orvane::backend

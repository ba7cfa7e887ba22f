#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::net {

using FormPair = std::pair<std::string, std::string>;

// application/x-www-form-urlencoded parsing: pieces between "&" (empty ones skipped), split at the
// first "=", "+" read as space, percent-decoded, decoded as UTF-8.
std::vector<FormPair> parse_form_urlencoded(std::string_view input);

// application/x-www-form-urlencoded serialisation: space as "+", every byte other than ASCII
// letters, digits and "*-._" percent-encoded, pairs joined with "&".
std::string serialize_form_urlencoded(const std::vector<FormPair>& pairs);

}  // namespace orvane::net

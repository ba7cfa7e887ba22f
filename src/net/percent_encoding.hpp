#pragma once

#include <string>
#include <string_view>

namespace orvane::net {

// The URL Standard's percent-encode sets, each a superset of the one before it (the special-query
// set aside, which only adds the apostrophe to the query set).
enum class PercentEncodeSet {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,
};

bool in_percent_encode_set(char32_t code_point, PercentEncodeSet set);

// Appends the UTF-8 bytes of the code point, each one percent-encoded when the code point is in
// the set.
void append_percent_encoded(std::string& out, char32_t code_point, PercentEncodeSet set);

// Percent-encodes a UTF-8 text; with space_as_plus a space becomes "+" (form serialisation).
std::string percent_encode(std::string_view utf8, PercentEncodeSet set, bool space_as_plus = false);

// Replaces every "%XX" with the byte XX; anything else is kept as it is.
std::string percent_decode(std::string_view text);

}  // namespace orvane::net

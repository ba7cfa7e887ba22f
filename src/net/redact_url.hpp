#pragma once

#include <string>
#include <string_view>

#include "net/form_urlencoded.hpp"

namespace orvane::net {

// Makes a URL fit for an error text or a log line: no user name or password, no query value, and
// for Xtream stream paths ("/live/...", "/series/...", "/movie/...", "/timeshift/..." with at
// least four segments, and the short "/USER/PASS/123.ts") neither credential segment. Answers "<invalid-url>" for a text that is not an absolute URL.
std::string redact_url(std::string_view url);

// The step redact_url applies to each pair of a form-decoded query: keeps the key.
FormPair redact_query_pair(FormPair pair);

}  // namespace orvane::net

#pragma once

#include <string>
#include <string_view>

namespace orvane::net {

// ICU 72 carries the UTS #46 mapping table of Unicode 15.0. The tables since Unicode 15.1, which
// browsers and the web-platform-tests data follow, map some code points that the older table
// disallows or maps otherwise. This applies those entries, so that ICU then finds only code
// points whose status did not change.
std::string apply_idna_mapping_updates(std::string_view domain_utf8);

}  // namespace orvane::net

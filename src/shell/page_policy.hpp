#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/app_context.hpp"
#include "shell/embedded_asset_table.hpp"

namespace orvane::shell {

// The placeholders that the front end's build leaves in nonce attributes of inline elements.
inline constexpr std::string_view kScriptNoncePlaceholder = "__ORVANE_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__ORVANE_STYLE_NONCE__";

// Makes the policy of one served page: replaces every nonce placeholder in `page_text` with a
// fresh nonce (a random 64-bit number in decimal), then adds "script-src" and "style-src" to a
// copy of `configured`, each with "'self'", the page's nonces and the hash sources of its kind
// (`global_hashes` first, then `page_hashes`). Answers the header text: each directive as its
// name and sources joined by spaces, directives joined by "; ".
std::string make_page_policy(const CspDirectives& configured,
                             std::span<const CspHashSource> global_hashes,
                             std::span<const CspHashSource> page_hashes, std::string& page_text);

}  // namespace orvane::shell

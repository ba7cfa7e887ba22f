#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_context.hpp"

namespace orvane::shell {

struct ResolvedAsset {
  std::string key;        // the asset key that answered, e.g. "/index.html"
  std::string mime_type;  // from the key's extension
  std::string bytes;      // decompressed; for a page, with its nonces filled in
  // The "Content-Security-Policy" header value; set for HTML pages of the main web view only.
  std::optional<std::string> content_security_policy;
};

// Resolves a request path of the shell's origin to an embedded asset, with the fallbacks a
// single-page front end needs: one trailing "/" dropped, percent-decoding, then "/" + path,
// path + ".html", path + "/index.html" and finally "index.html". An HTML page gets a page policy
// with fresh nonces. The error is the text of a miss (nothing matched).
std::expected<ResolvedAsset, std::string> resolve_asset(const AppContext& context,
                                                        std::string_view request_path);

// The same lookup for the live player's overlay web view, which is served without a policy.
std::expected<ResolvedAsset, std::string> resolve_overlay_asset(const AppContext& context,
                                                                std::string_view request_path);

}  // namespace orvane::shell

#pragma once

// The update manifest that the product's server publishes, and the rule that picks from it the
// package this program should install.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/semantic_version.hpp"

namespace orvane::shell::updater {

struct AvailablePackage {
  std::string version;  // as the manifest writes it
  std::string url;
  std::string signature;  // Base64 of the package's minisign signature file
};

// Reads the manifest and answers the package for `target` when the manifest's version is newer
// than `current`; none when it is not newer or the manifest has nothing for the target. A
// manifest that is not JSON, lacks a version, has a version that is not a semantic version (one
// leading "v" allowed), or a `pub_date` that is not an RFC 3339 date-time is refused, and so is
// an offered package without a signature.
std::expected<std::optional<AvailablePackage>, std::string> select_update(
    std::string_view manifest_text, std::string_view target,
    const common::SemanticVersion& current);

// "2026-12-31T02:10:29Z", "2026-12-31t02:10:29.5+01:00" and the like, with the calendar checked.
bool is_rfc3339_date_time(std::string_view text);

}  // namespace orvane::shell::updater

#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace orvane::common {

// A Semantic Versioning 2.0.0 version. Pre-release and build metadata are kept as their texts.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build_metadata;

  bool operator==(const SemanticVersion&) const = default;
};

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

std::string to_string(const SemanticVersion& version);

// Semantic Versioning precedence: negative when a is older than b, 0 when they rank equal
// (build metadata never counts), positive when a is newer.
int compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace orvane::common

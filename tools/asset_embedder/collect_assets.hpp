#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::tools {

struct SourceAsset {
  std::string key;  // "/" + the file's path below the build folder, with "/" separators
  std::string bytes;
};

// Reads every regular file below `folder`, sorted by key in ascending byte order.
std::expected<std::vector<SourceAsset>, std::string> collect_assets(
    const std::filesystem::path& folder);

}  // namespace orvane::tools

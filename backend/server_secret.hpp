#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace orvane::backend {

// The token signing secret: made at the first start from the system's random source and kept in
// the data folder, readable by the owner alone.
std::expected<std::string, std::string> load_or_create_secret(
    const std::filesystem::path& data_dir);

}  // namespace orvane::backend

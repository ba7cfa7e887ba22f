#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/updater/package_archive.hpp"

namespace orvane::shell::updater {

// Checks the open package file, read from its start in pieces, against the minisign signature
// (the Base64 of its signature file) and the configured public key (the Base64 of its public-key
// file). Nothing of the package may be used unless this succeeds.
std::expected<void, std::string> verify_package(int package_file,
                                                std::string_view signature_base64,
                                                std::string_view public_key_base64);

// Verifies the package file, unpacks what was verified (the same open file) into `staging` (a
// fresh folder on the file system of `install_folder`) and swaps the two folders in one rename,
// so that the install folder is at every moment either the old program or the whole new one.
// Afterwards `staging` holds the old program, for the caller to remove with the rest of its
// work; on failure the install folder is untouched.
std::expected<void, std::string> install_package(const std::filesystem::path& package,
                                                 std::string_view signature_base64,
                                                 std::string_view public_key_base64,
                                                 const std::filesystem::path& staging,
                                                 const std::filesystem::path& install_folder,
                                                 UnpackLimits limits);

}  // namespace orvane::shell::updater

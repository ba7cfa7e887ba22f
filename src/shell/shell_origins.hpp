#pragma once

#include <string_view>

namespace orvane::shell {

// The web view serves the embedded front end, the IPC endpoint and downloaded files under three
// schemes of our own, each with the single host "localhost".
inline constexpr std::string_view kAppScheme = "orvane";
inline constexpr std::string_view kAppOrigin = "orvane://localhost";
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kIpcOrigin = "ipc://localhost";
inline constexpr std::string_view kAssetScheme = "asset";
inline constexpr std::string_view kAssetOrigin = "asset://localhost";

}  // namespace orvane::shell

#pragma once

#include <expected>
#include <string>

namespace orvane::platform_services {

// Installing a downloaded package is an Android host's job; here it always fails.
std::expected<void, std::string> install_apk(const std::string& path);

}  // namespace orvane::platform_services

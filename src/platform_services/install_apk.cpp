#include "platform_services/install_apk.hpp"

namespace orvane::platform_services {

std::expected<void, std::string> install_apk(const std::string&) {
  return std::unexpected(std::string("APK install is only supported on Android"));
}

}  // namespace orvane::platform_services

#pragma once

// The signed-in state of the user's account, one opaque text the front end keeps in the
// credential store (account "native_auth").

#include <expected>
#include <optional>
#include <string>

namespace orvane::platform_services {

std::expected<std::optional<std::string>, std::string> load_native_auth_state();
std::expected<void, std::string> save_native_auth_state(const std::string& value);
std::expected<void, std::string> clear_native_auth_state();

}  // namespace orvane::platform_services

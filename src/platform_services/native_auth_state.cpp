#include "platform_services/native_auth_state.hpp"

#include <memory>

#include "platform_services/credential_store.hpp"

namespace orvane::platform_services {
namespace {

constexpr std::string_view kNativeAuthAccount = "native_auth";

std::expected<std::unique_ptr<CredentialEntry>, std::string> open_native_auth_entry() {
  auto entry = open_credential_entry(kCredentialService, kNativeAuthAccount);
  if (!entry) return std::unexpected("Secure native auth storage unavailable: " + entry.error());
  return entry;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> load_native_auth_state() {
  auto entry = open_native_auth_entry();
  if (!entry) return std::unexpected(std::move(entry.error()));
  auto value = (*entry)->read();
  if (!value) return std::unexpected("Failed to load native auth state: " + value.error());
  return value;
}

std::expected<void, std::string> save_native_auth_state(const std::string& value) {
  auto entry = open_native_auth_entry();
  if (!entry) return std::unexpected(std::move(entry.error()));
  auto written = (*entry)->write(value);
  if (!written) return std::unexpected("Failed to save native auth state: " + written.error());
  return {};
}

std::expected<void, std::string> clear_native_auth_state() {
  auto entry = open_native_auth_entry();
  if (!entry) return std::unexpected(std::move(entry.error()));
  auto removed = (*entry)->remove();
  if (!removed) return std::unexpected("Failed to clear native auth state: " + removed.error());
  return {};
}

}  // namespace orvane::platform_services

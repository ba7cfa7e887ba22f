#pragma once

// The platform's credential store, reduced to what sign-in and pairing state need: one secret
// text per (service, account), read, written and deleted. Each platform has its own file beside
// this header (credential_store_secret_service.cpp on Linux).

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform_services {

inline constexpr std::string_view kCredentialService = "com.orvane.app";

// The longest secret the store keeps, in UTF-16 code units: the limit of the Windows store,
// held on every platform so that what one build saves another could also hold.
inline constexpr std::size_t kMaxSecretUtf16Units = 1280;

class CredentialEntry {
 public:
  virtual ~CredentialEntry() = default;

  // The stored text; no value when the store has no such entry.
  virtual std::expected<std::optional<std::string>, std::string> read() = 0;
  // Replaces the stored text (valid UTF-8, at most kMaxSecretUtf16Units).
  virtual std::expected<void, std::string> write(std::string_view secret) = 0;
  // Deletes the entry; an entry that does not exist counts as deleted.
  virtual std::expected<void, std::string> remove() = 0;
};

// Opens the entry; fails with the reason when the store cannot be reached or is locked.
std::expected<std::unique_ptr<CredentialEntry>, std::string> open_credential_entry(
    std::string_view service, std::string_view account);

}  // namespace orvane::platform_services

/*
 * Keeps the pairing state in two places: the device id in a JSON file in the config folder, and
 * both secrets as one JSON text in a single credential store entry. Loading reads the file, moves
 * any secrets found there into the store, rewrites the file without them, and then takes the
 * secrets from the store. Saving writes the store first and the file second. Each step stops at
 * the first failure and returns a message that says which stage failed.
 */
#include "platform_services/device_pairing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "common/durable_file_write.hpp"
#include "platform_services/credential_store.hpp"
#include "platform_services/utf16_length.hpp"

namespace orvane::platform_services {
namespace {

// Both secrets share the entry under this account name; with a different name, entries saved
// earlier would no longer be found.
constexpr std::string_view kDevicePairingAccount = "device_pairing";

std::string errno_text(int error) { return std::generic_category().message(error); }

// The whole file; no value when it does not exist (its metadata cannot be read).
std::expected<std::optional<std::string>, std::string> read_pairing_file(
    const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that exists but cannot be opened is an error, so it is not mistaken for a device
  // without saved state.
  if (fd < 0) return std::unexpected(errno_text(errno));
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal has delivered nothing and is simply tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Kept before the close, which may overwrite errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(errno_text(error));
    }
    // Zero marks the end of the file. A read may return less than the buffer holds, so a short one
    // does not end the loop.
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // Only the validity check is wanted here, not the length. An empty file passes and is returned
  // as empty text, which goes to the JSON parser, unlike a file that does not exist.
  if (!utf16_length(text))
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return text;
}

std::expected<std::unique_ptr<CredentialEntry>, std::string> open_pairing_entry() {
  auto entry = open_credential_entry(kCredentialService, kDevicePairingAccount);
  if (!entry) return std::unexpected("Secure pairing storage unavailable: " + entry.error());
  return entry;
}

// The secrets from the store; both none when there is no entry.
std::expected<DevicePairingSecrets, std::string> load_pairing_secrets() {
  auto entry = open_pairing_entry();
  if (!entry) return std::unexpected(std::move(entry.error()));
  auto text = (*entry)->read();
  if (!text) return std::unexpected("Failed to load secure pairing state: " + text.error());
  // No entry is a normal state: nothing was saved yet, or store_pairing_secrets removed it because
  // both secrets were absent.
  if (!*text) return DevicePairingSecrets{};
  auto parsed = common::parse_json(**text);
  if (!parsed) return std::unexpected("Failed to parse secure pairing state: " + parsed.error());
  auto secrets = common::read_json<DevicePairingSecrets>(*parsed);
  if (!secrets) return std::unexpected("Failed to parse secure pairing state: " + secrets.error());
  return secrets;
}

}  // namespace

// Also creates the folder, so loading does so too, not just saving. A folder that already exists
// is no error.
std::expected<std::filesystem::path, std::string> device_pairing_file_path(
    const shell::AppFolders& folders) {
  if (!folders.config)
    return std::unexpected("Failed to find app config dir: " + folders.config.error());
  std::error_code error;
  std::filesystem::create_directories(*folders.config, error);
  if (error) return std::unexpected("Failed to create app config dir: " + error.message());
  return *folders.config / kDevicePairingFileName;
}

// Replaces the whole entry, so the state must carry both secrets: saving one with only the
// registration secret drops a device secret stored earlier. With neither present, the entry is
// deleted instead of being filled with empty values.
std::expected<void, std::string> store_pairing_secrets(const DevicePairingState& state) {
  auto entry = open_pairing_entry();
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (!state.registration_secret && !state.device_secret) {
    auto removed = (*entry)->remove();
    if (!removed)
      return std::unexpected("Failed to clear secure pairing state: " + removed.error());
    return {};
  }
  // The store's limit of 1280 UTF-16 units applies to this whole text, with its key names and
  // quotes, not to each secret.
  auto text = compact_json_text(
      common::Json(DevicePairingSecrets{state.registration_secret, state.device_secret}));
  if (!text) return std::unexpected("Failed to serialize secure pairing state: " + text.error());
  auto written = (*entry)->write(*text);
  if (!written) return std::unexpected("Failed to save secure pairing state: " + written.error());
  return {};
}

// Writes the device id alone, which is how secrets disappear from the file when loading rewrites
// it. The key is present even without an id, with the value null.
std::expected<std::string, std::string> serialize_pairing_file(const DevicePairingState& state) {
  common::Json file = common::Json::object();
  file["deviceId"] = state.device_id ? common::Json(*state.device_id) : common::Json(nullptr);
  auto text = compact_json_text(file);
  if (!text) return std::unexpected("Failed to serialize device pairing config: " + text.error());
  return text;
}

std::expected<DevicePairingState, std::string> load_device_pairing_state(shell::App& app) {
  auto path = device_pairing_file_path(app.folders());
  if (!path) return std::unexpected(std::move(path.error()));
  auto text = read_pairing_file(*path);
  if (!text) return std::unexpected("Failed to read device pairing state: " + text.error());
  // Stays empty when there is no file. The store is still asked below, so secrets can be returned
  // without a device id.
  DevicePairingState file_state;
  if (*text) {
    auto parsed = common::parse_json(**text);
    if (!parsed) return std::unexpected("Failed to parse device pairing state: " + parsed.error());
    auto state = common::read_json<DevicePairingState>(*parsed);
    if (!state) return std::unexpected("Failed to parse device pairing state: " + state.error());
    file_state = std::move(*state);
  }
  // Secrets in the file take precedence and overwrite the store's entry. The store has to come
  // first: if it fails, the file still holds the secrets and the next load tries again, whereas
  // rewriting the file first could lose them. If the rewrite fails, the next load repeats both
  // steps with the same result.
  if (file_state.registration_secret || file_state.device_secret) {
    if (auto stored = store_pairing_secrets(file_state); !stored)
      return std::unexpected(stored.error());
    auto file_text = serialize_pairing_file(file_state);
    if (!file_text) return std::unexpected(std::move(file_text.error()));
    if (auto written = common::write_file_durably(*path, *file_text); !written) {
      return std::unexpected("Failed to migrate device pairing config: " + written.error());
    }
  }
  // Secrets reach the answer only from the store, never straight from the file.
  auto secrets = load_pairing_secrets();
  if (!secrets) return std::unexpected(std::move(secrets.error()));
  return DevicePairingState{std::move(file_state.device_id),
                            std::move(secrets->registration_secret),
                            std::move(secrets->device_secret)};
}

std::expected<void, std::string> save_device_pairing_state(shell::App& app,
                                                           const DevicePairingState& state) {
  auto path = device_pairing_file_path(app.folders());
  if (!path) return std::unexpected(std::move(path.error()));
  // Stored before the file is touched, so with a locked or unreachable store the save fails and
  // the file keeps its former device id.
  if (auto stored = store_pairing_secrets(state); !stored) return std::unexpected(stored.error());
  auto file_text = serialize_pairing_file(state);
  if (!file_text) return std::unexpected(std::move(file_text.error()));
  if (auto written = common::write_file_durably(*path, *file_text); !written) {
    return std::unexpected("Failed to write device pairing state: " + written.error());
  }
  return {};
}

}  // namespace orvane::platform_services

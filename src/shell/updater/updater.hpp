#pragma once

// The updater behind "plugin:updater|check" and "plugin:updater|download_and_install": reads the
// manifest from the configured endpoint, keeps what a check offered under a handle, and downloads,
// verifies and installs it on request.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "common/json_reader.hpp"
#include "common/semantic_version.hpp"
#include "fetch/fetch_url.hpp"
#include "shell/updater/package_archive.hpp"
#include "shell/updater/update_manifest.hpp"

namespace orvane::shell::updater {

using common::Json;

struct UpdaterConfig {
  std::string endpoint;    // the manifest's HTTPS URL
  std::string public_key;  // Base64 of the minisign public-key file
  common::SemanticVersion current_version;
  // The folder the program runs from; an update replaces it whole.
  std::filesystem::path install_folder;
  // A download that cannot connect, or stops sending, fails in this time and can be tried again.
  std::chrono::milliseconds connect_timeout{15'000};
  std::chrono::milliseconds idle_timeout{30'000};
  // Bounds on what a package may be; far above any real build of the program.
  std::uint64_t package_limit = std::uint64_t{1} << 30;
  UnpackLimits unpack_limits{.entries = 100'000, .bytes = std::uint64_t{4} << 30};
};

// Receives {"event": "Started", "data": {"contentLength": n or null}}, then
// {"event": "Progress", "data": {"chunkLength": n}} per piece, then {"event": "Finished"}.
using DownloadEvents = std::function<void(const Json& event)>;

class Updater {
 public:
  // `env` judges and pins every address the updater connects to; `blocking` runs the
  // verification and installation.
  Updater(UpdaterConfig config, fetch::FetchEnvironment env, boost::asio::any_io_executor blocking);

  // {"rid", "version", "currentVersion"} for an update newer than the running version, or null.
  boost::asio::awaitable<std::expected<Json, std::string>> check(std::string target);

  // Downloads the update of the handle into a work folder beside the install folder, verifies
  // it and swaps it in. Each handle installs once; one installation runs at a time.
  boost::asio::awaitable<std::expected<void, std::string>> download_and_install(
      std::uint64_t rid, DownloadEvents events);

 private:
  UpdaterConfig config_;
  fetch::FetchEnvironment env_;
  boost::asio::any_io_executor blocking_;
  std::mutex lock_;
  std::map<std::uint64_t, AvailablePackage> offered_;
  std::uint64_t next_rid_ = 1;
  bool installing_ = false;
};

}  // namespace orvane::shell::updater

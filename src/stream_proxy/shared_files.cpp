/*
 * Keeps the link between shared files and their tokens, and builds the URLs that carry them.
 * share_file validates the path, obtains the server address and registers the file; the download
 * route later resolves the token through find. Two maps under one mutex serve the two directions.
 */
#include "stream_proxy/shared_files.hpp"

#include "common/uuid.hpp"
#include "platform/asset_scope.hpp"
#include "stream_proxy/stream_file_name.hpp"
#include "stream_proxy/stream_proxy_server.hpp"

namespace orvane::stream_proxy {

// Both maps change under one lock, so they stay in step. Sharing a known path again returns the
// old token and keeps the folder and name stored first.
std::string SharedFiles::share(SharedFile file) {
  std::lock_guard guard(lock_);
  const std::string key = file.path.native();
  if (auto found = token_by_path_.find(key); found != token_by_path_.end()) return found->second;
  std::string token = common::uuid_v4();
  token_by_path_.emplace(key, token);
  by_token_.emplace(token, std::move(file));
  return token;
}

// Returns a copy, which stays usable after the lock is released.
std::optional<SharedFile> SharedFiles::find(const std::string& token) const {
  std::lock_guard guard(lock_);
  auto found = by_token_.find(token);
  if (found == by_token_.end()) return std::nullopt;
  return found->second;
}

SharedFiles& shared_files(shell::App& app) {
  if (SharedFiles* files = app.try_state<SharedFiles>()) return *files;
  app.manage<SharedFiles>();
  return app.state<SharedFiles>();
}

std::expected<std::string, std::string> share_file(shell::App& app,
                                                   const std::filesystem::path& file,
                                                   const std::filesystem::path& folder) {
  // Checked before the address is requested, so an unavailable file does not start the server. The
  // canonical path is also the sharing key, so different spellings of one path get one token.
  auto canonical = platform::canonical_file_in_folder(file, folder);
  if (!canonical) return std::unexpected(std::string("Download file is not available"));
  auto addr = stream_proxy_address(app);
  if (!addr) return std::unexpected(std::move(addr.error()));
  std::string name = stream_file_name(canonical->filename().string());
  // The stored name and the one in the URL must be identical, because the route compares them.
  const std::string token = shared_files(app).share({*canonical, folder, name});
  return "http://" + *addr + "/download/" + token + "/" + name;
}

}  // namespace orvane::stream_proxy

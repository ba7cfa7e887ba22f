#pragma once

// Local files the loopback server hands to the page's media element, each under a token of its
// own: "/download/{token}/{name}". The web view's media engine loads no custom scheme, so a
// finished download plays over the same loopback HTTP server as the streams.

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "shell_base/app.hpp"

namespace orvane::stream_proxy {

struct SharedFile {
  std::filesystem::path path;
  // The file is served only while it is a regular file inside this folder.
  std::filesystem::path folder;
  std::string name;
};

class SharedFiles {
 public:
  // The token of the file, the same for every call with the same path: random (a UUID drawn from
  // the kernel's source), so another program on the machine cannot guess its way to a file.
  std::string share(SharedFile file);
  std::optional<SharedFile> find(const std::string& token) const;

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, SharedFile> by_token_;
  std::unordered_map<std::string, std::string> token_by_path_;
};

// The process's one set, made on first use.
SharedFiles& shared_files(shell::App& app);

// "http://127.0.0.1:{port}/download/{token}/{name}" for a regular file inside the folder, starting
// the loopback server when it does not run yet; "Download file is not available" when the file
// is missing or not inside the folder.
std::expected<std::string, std::string> share_file(shell::App& app,
                                                   const std::filesystem::path& file,
                                                   const std::filesystem::path& folder);

}  // namespace orvane::stream_proxy

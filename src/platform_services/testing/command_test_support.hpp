#pragma once

// What the tests of these commands share: a scratch folder removed afterwards, an application
// handle whose folders lie inside it, and a call through the product's command table exactly as
// the shell makes it.

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell_base/app.hpp"
#include "shell_base/invoke.hpp"

namespace orvane::platform_services::testing {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// config, data and cache folders under the scratch folder; none of them is created.
shell::AppFolders scratch_folders(const ScratchFolder& scratch);

// Sends the command with the JSON arguments; the future holds its answer.
std::future<shell::InvokeAnswer> send_command(shell::App& app, std::string command,
                                              std::string_view args_json);

// Sends the command and waits (at most 10 s) for its answer.
shell::InvokeAnswer call_command(shell::App& app, std::string command, std::string_view args_json);

std::string read_text_file(const std::filesystem::path& path);
void write_text_file(const std::filesystem::path& path, std::string_view text);

// The credential of service "com.orvane.app" and the account, as another program on the same
// Secret Service sees it (through secret-tool, by the "target" attribute alone); none when
// there is none.
std::optional<std::string> stored_credential(std::string_view account);
// Stores the bytes as that credential's secret as the program's own writes would, bypassing
// its checks.
void store_raw_credential(std::string_view account, std::string_view bytes);

}  // namespace orvane::platform_services::testing

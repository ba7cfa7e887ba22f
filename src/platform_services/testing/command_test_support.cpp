/*
 * Sends commands through the shell's own handle_invoke, as a page's call would go, and prepares or
 * inspects what they leave behind. send_command makes a promise the resolver of the invocation,
 * and call_command waits on the resulting future. The credential helpers run secret-tool as a
 * separate process, so they reach the keyring without passing through the commands under test.
 */
#include "platform_services/testing/command_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include "shell/dispatch_command.hpp"

namespace orvane::platform_services::testing {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvane-ps-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so the pattern must be a writable string and
  // holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

shell::AppFolders scratch_folders(const ScratchFolder& scratch) {
  return {scratch.path() / "config", scratch.path() / "data", scratch.path() / "cache"};
}

std::future<shell::InvokeAnswer> send_command(shell::App& app, std::string command,
                                              std::string_view args_json) {
  // The resolver shares ownership of the promise, because the answer may come after this function
  // has returned and its locals are gone.
  auto promise = std::make_shared<std::promise<shell::InvokeAnswer>>();
  auto answer = promise->get_future();
  shell::Invoke invoke{
      std::move(command), common::parse_json(args_json).value(),
      shell::Resolver([promise](shell::InvokeAnswer a) { promise->set_value(std::move(a)); }), app};
  shell::handle_invoke(std::move(invoke));
  return answer;
}

shell::InvokeAnswer call_command(shell::App& app, std::string command, std::string_view args_json) {
  auto answer = send_command(app, std::move(command), args_json);
  // Giving up does not block: a future taken from a promise, unlike one from std::async, does not
  // wait in its destructor. The failure is recorded and an error answer lets the test go on.
  if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer";
    return std::unexpected(common::Json("no answer"));
  }
  return answer.get();
}

std::string read_text_file(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty text, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::optional<std::string> stored_credential(std::string_view account) {
  const std::string command =
      "secret-tool lookup target " + std::string(account) + ".com.orvane.app 2>/dev/null";
  FILE* tool = ::popen(command.c_str(), "r");
  if (tool == nullptr) std::abort();
  std::string secret;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, tool)) > 0;) {
    // Appending by count keeps zero bytes inside a secret.
    secret.append(buffer, got);
  }
  // secret-tool answers 1 when nothing matches.
  if (::pclose(tool) != 0) return std::nullopt;
  return secret;
}

void store_raw_credential(std::string_view account, std::string_view bytes) {
  const std::string a(account);
  const std::string command = "secret-tool store --label=" + a + ".com.orvane.app" +
                              " xdg:schema com.orvane.app.Credential service com.orvane.app" +
                              " account " + a + " target " + a + ".com.orvane.app";
  FILE* tool = ::popen(command.c_str(), "w");
  if (tool == nullptr) std::abort();
  // The secret goes in through standard input; pclose then ends that input and waits for the tool,
  // so the credential is stored once this returns.
  std::fwrite(bytes.data(), 1, bytes.size(), tool);
  ASSERT_EQ(::pclose(tool), 0) << command;
}

}  // namespace orvane::platform_services::testing

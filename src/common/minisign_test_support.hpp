#pragma once

// Helpers for tests that check real minisign signatures: a scratch folder, a child process with
// its output captured, and key pairs and signatures made by the minisign program itself.

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::minisign::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct ProcessResult {
  int exit_status = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
  bool operator==(const ProcessResult&) const = default;
};
// How GoogleTest shows a result: {status, "out", "err"} with the texts escaped.
void PrintTo(const ProcessResult& result, std::ostream* os);

// A started program (looked up on PATH) with empty input and its output captured.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();
  int pid() const { return pid_; }
  // Waits for the program to end.
  ProcessResult wait();

 private:
  TempDir output_;
  int pid_ = -1;
};

// Runs `argv` to its end.
ProcessResult run_process(const std::vector<std::string>& argv);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);

// Standard Base64 with padding.
std::string base64(std::string_view bytes);

// A password-less key pair made by `minisign -G -W`.
struct KeyPair {
  std::filesystem::path public_key;
  std::filesystem::path secret_key;
};
KeyPair generate_key_pair(const std::filesystem::path& dir, std::string_view name);

enum class SignatureForm { Prehashed, Legacy };

// Signs `file` with `minisign -S` (with `-l` for the legacy form) and answers the signature
// file's text.
std::string sign(const KeyPair& key, const std::filesystem::path& file, SignatureForm form,
                 std::string_view trusted_comment = "timestamp:0\tfile:update.bin");

}  // namespace orvane::minisign::testing

/*
 * Runs the minisign program for the tests and carries texts to and from files. generate_key_pair
 * and sign build a command line and pass it to run_process, which starts a ChildProcess and waits
 * for it; the child's output lands in a TempDir of its own and is read back once it has ended.
 * Failures outside destructors are thrown as std::runtime_error, with minisign's error output
 * where it ran and failed.
 */
#include "common/minisign_test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace orvane::minisign::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvane-minisign-XXXXXX");
  // mkdtemp replaces the X's in place with a unique suffix, so `pattern` holds the real path only
  // after the call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // A destructor must not throw, so a failed removal is ignored.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  // The output goes to files rather than pipes, so neither stream can fill up and stall the
  // child while the other is read.
  const std::string out_path = output_.path() / "out";
  const std::string err_path = output_.path() / "err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that reads its input sees the end at once instead of waiting for the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);

  std::vector<char*> args;
  // The pointers refer to the strings in `argv`, which outlive the spawn call; the list must end
  // with a null pointer.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Throwing here skips the destructor of ChildProcess, but `output_` is already built and still
  // removes its folder.
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
  pid_ = pid;
}

ChildProcess::~ChildProcess() {
  // Positive only while a started child has not been waited for. The test matters because kill
  // with -1 would signal every process this one may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child, so it does not stay a zombie, before `output_` removes its folder. A
    // signal can interrupt the wait, hence the loop.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

ProcessResult ChildProcess::wait() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // The system may reuse the id of a reaped child, so it is forgotten before the destructor could
  // signal it.
  pid_ = -1;
  // A child that exits with 3 gives 3; one ended by a signal gives -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(output_.path() / "out"),
          read_file(output_.path() / "err")};
}

ProcessResult run_process(const std::vector<std::string>& argv) {
  return ChildProcess(argv).wait();
}

void PrintTo(const ProcessResult& result, std::ostream* os) {
  *os << "{" << result.exit_status << ", " << ::testing::PrintToString(result.out) << ", "
      << ::testing::PrintToString(result.err) << "}";
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string base64(std::string_view bytes) {
  // The length macro counts a terminating zero: three bytes need 4 characters and 5 bytes of room.
  std::string encoded(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL),
                      '\0');
  sodium_bin2base64(encoded.data(), encoded.size(),
                    reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // Cuts off that terminator, which would otherwise be part of the string.
  encoded.resize(encoded.find('\0'));
  return encoded;
}

KeyPair generate_key_pair(const std::filesystem::path& dir, std::string_view name) {
  // The name "k" gives k.pub and k.key in `dir`.
  KeyPair key{dir / (std::string(name) + ".pub"), dir / (std::string(name) + ".key")};
  const ProcessResult result = run_process(
      {"minisign", "-G", "-W", "-f", "-p", key.public_key.string(), "-s", key.secret_key.string()});
  if (result.exit_status != 0) throw std::runtime_error("minisign -G failed: " + result.err);
  return key;
}

std::string sign(const KeyPair& key, const std::filesystem::path& file, SignatureForm form,
                 std::string_view trusted_comment) {
  // The suffix is appended: update.bin gives update.bin.minisig. Signing the same file again uses
  // the same path, so callers keep the returned text rather than the file.
  const std::filesystem::path signature = file.string() + ".minisig";
  std::vector<std::string> argv = {"minisign", "-S",
                                   "-s",       key.secret_key.string(),
                                   "-m",       file.string(),
                                   "-x",       signature.string(),
                                   "-t",       std::string(trusted_comment)};
  if (form == SignatureForm::Legacy) argv.push_back("-l");
  const ProcessResult result = run_process(argv);
  if (result.exit_status != 0) throw std::runtime_error("minisign -S failed: " + result.err);
  return read_file(signature);
}

}  // namespace orvane::minisign::testing

/*
 * Answers the signing secret from its file, making the file first when there is none. A new file
 * passes the same permission and size checks as an old one and is read back from disk.
 */
#include "server_secret.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace orvane::backend {
namespace {

constexpr const char* kSecretFile = "token-secret";
constexpr std::size_t kSecretBytes = 64;

}  // namespace

std::expected<std::string, std::string> load_or_create_secret(
    const std::filesystem::path& data_dir) {
  auto path = data_dir / kSecretFile;
  // Created exclusively with mode 0600, so no other user ever sees it, not even for a moment.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    unsigned char bytes[kSecretBytes];
    randombytes_buf(bytes, sizeof bytes);
    // Success needs all 64 bytes written and flushed, so the secret outlasts a crash.
    bool ok =
        ::write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes) && ::fsync(fd) == 0;
    ::close(fd);
    sodium_memzero(bytes, sizeof bytes);
    // A partial file left behind would make the next start fail as damaged.
    if (!ok) {
      std::filesystem::remove(path);
      return std::unexpected("cannot write " + path.string());
    }
  } else if (errno != EEXIST) {
    return std::unexpected("cannot create " + path.string() + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected("cannot read " + path.string());
  // The mask covers group and others: 0640 leaves 040 and is refused, 0600 leaves 0.
  if ((st.st_mode & 077) != 0) {
    return std::unexpected(path.string() + " is readable by others; expected mode 0600");
  }
  std::ifstream in(path, std::ios::binary);
  std::string secret((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (secret.size() != kSecretBytes) return std::unexpected(path.string() + " is damaged");
  return secret;
}

}  // namespace orvane::backend

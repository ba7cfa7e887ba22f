/*
 * Checks a downloaded package against its minisign signature, unpacks it and swaps it with the
 * installed program. The key and the signature both arrive as Base64 around a text, which is
 * unwrapped before it is parsed; the package itself is hashed in pieces and the signature is
 * checked against that digest. Installing opens the package once and hands the same descriptor
 * first to verification and then to unpacking. The install folder changes in the last step alone.
 */
#include "shell/updater/package_install.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/file_descriptor.hpp"
#include "common/minisign_base64.hpp"
#include "common/minisign_public_key.hpp"
#include "common/minisign_signature.hpp"
#include "common/minisign_text.hpp"
#include "common/minisign_utf8.hpp"
#include "common/minisign_verify.hpp"
#include "shell/updater/package_archive.hpp"

namespace orvane::shell::updater {
namespace {

namespace fs = std::filesystem;

// The text that a Base64 value wraps.
std::expected<std::string, std::string> unwrap(std::string_view wrapped, std::string_view what) {
  // White space around the Base64 is trimmed first, so a trailing newline does not make it fail.
  // `what` names the value in the errors, since the key and the signature share this function.
  const auto bytes = minisign::decode_base64(minisign::trim_white_space(wrapped));
  if (!bytes)
    return std::unexpected(std::string(what) +
                           " is not Base64: " + minisign::describe(bytes.error()));
  const auto text = minisign::as_utf8(*bytes);
  if (!text)
    return std::unexpected(std::string(what) + " is not text: " + minisign::describe(text.error()));
  return std::string(*text);
}

// Hashes the file from its start in 64 KiB pieces, so memory use does not grow with the package.
// The offset is left at the end of the file, so a later reader of the same descriptor has to
// rewind it.
std::expected<minisign::Digest, std::string> digest_of(int file) {
  minisign::PrehashDigest digest;
  std::vector<std::uint8_t> buffer(1 << 16);
  if (::lseek(file, 0, SEEK_SET) != 0) {
    return std::unexpected("cannot read the downloaded update: " + std::string(std::strerror(errno)));
  }
  for (;;) {
    const auto size = ::read(file, buffer.data(), buffer.size());
    if (size == 0) return digest.finish();
    // A signal can interrupt the read before any data arrives; that calls for another try, not an
    // error.
    if (size < 0 && errno == EINTR) continue;
    if (size < 0) {
      return std::unexpected("cannot read the downloaded update: " +
                             std::string(std::strerror(errno)));
    }
    // A read may return fewer bytes than the buffer holds, so just `size` bytes are hashed; what
    // lies behind them is left from an earlier piece.
    digest.update({buffer.data(), static_cast<std::size_t>(size)});
  }
}

}  // namespace

std::expected<void, std::string> verify_package(int package_file,
                                                std::string_view signature_base64,
                                                std::string_view public_key_base64) {
  // The key and the signature are parsed before the package is hashed, so a malformed one is
  // reported without reading the whole file.
  const auto key_text = unwrap(public_key_base64, "the updater's public key");
  if (!key_text) return std::unexpected(key_text.error());
  const auto key_line = minisign::find_key_line(*key_text);
  if (!key_line) return std::unexpected(std::string("the updater's public key is invalid"));
  const auto key = minisign::parse_public_key(*key_line);
  if (!key) {
    return std::unexpected("the updater's public key is invalid: " +
                           std::string(minisign::name(key.error())));
  }
  const auto signature_text = unwrap(signature_base64, "the update's signature");
  if (!signature_text) return std::unexpected(signature_text.error());
  const auto signature = minisign::parse_signature(*signature_text);
  if (!signature) {
    return std::unexpected("the update's signature is invalid: " +
                           std::string(minisign::name(signature.error())));
  }
  const auto digest = digest_of(package_file);
  if (!digest) return std::unexpected(digest.error());
  if (const auto verified = minisign::verify_digest(*key, *signature, *digest); !verified) {
    return std::unexpected("the update package's signature does not verify: " +
                           std::string(minisign::name(verified.error())));
  }
  return {};
}

std::expected<void, std::string> install_package(const fs::path& package,
                                                 std::string_view signature_base64,
                                                 std::string_view public_key_base64,
                                                 const fs::path& staging,
                                                 const fs::path& install_folder,
                                                 UnpackLimits limits) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. With one
  // descriptor held from here on, replacing the path later does not change which file is unpacked.
  const common::FileDescriptor file(::open(package.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0) {
    return std::unexpected("cannot read the downloaded update " + package.string() + ": " +
                           std::strerror(errno));
  }
  // Comes before anything is created, so a refused package leaves no staging folder behind.
  if (auto verified = verify_package(file.get(), signature_base64, public_key_base64);
      !verified) {
    return verified;
  }
  std::error_code ec;
  // The mode is read now because the staging folder is given the same one before the swap.
  const auto old_status = fs::status(install_folder, ec);
  if (ec || !fs::is_directory(old_status)) {
    return std::unexpected("the install folder " + install_folder.string() + " is not a folder");
  }
  // create_directory returns false without setting an error when the folder already exists, so
  // both results are tested: unpacking needs an empty folder.
  if (!fs::create_directory(staging, ec) || ec) {
    return std::unexpected("cannot create " + staging.string() + ": " + ec.message());
  }
  if (auto unpacked = unpack_package(file.get(), staging, limits); !unpacked) return unpacked;
  fs::permissions(staging, old_status.permissions(), ec);
  if (ec)
    return std::unexpected("cannot set the permissions of " + staging.string() + ": " +
                           ec.message());
  // RENAME_EXCHANGE swaps the two names atomically, where a plain rename would fail on a non-empty
  // target folder. Both paths must exist on the same file system; if the call fails, both folders
  // stay where they were.
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, install_folder.c_str(), RENAME_EXCHANGE) !=
      0) {
    return std::unexpected("cannot swap in the new program: " + std::string(std::strerror(errno)));
  }
  return {};
}

}  // namespace orvane::shell::updater

#pragma once

#include <expected>
#include <string>

#include "common/minisign_verify.hpp"

namespace orvane::sigwarden {

// The digest a prehashed signature signs, of the file at `path`, taken while the file is read so
// that memory stays small whatever its size; or the operating system's error as
// `describe_os_error` writes it. A regular file is mapped a window at a time with the next window
// read ahead, so hashing and a cold disk overlap; pipes and other files are read in blocks.
std::expected<minisign::Digest, std::string> digest_file(const char* path);

}  // namespace orvane::sigwarden

#pragma once

#include <string_view>

namespace orvane::shell {

// The public half of the project's update-signing key: the standard Base64 of its minisign
// public-key file (the comment line naming the key id, then the key line). Update packages are
// signed with the secret half, which never enters the repository.
//
// Defined out of line as one array, so that its bytes lie in one piece in the built program and
// nowhere else: the whole-program update test re-keys a copy of the program by exchanging them.
extern const std::string_view kUpdateSigningPublicKey;

}  // namespace orvane::shell

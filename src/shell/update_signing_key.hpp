#pragma once

#include <string_view>

namespace orvane::shell {

// The public half of the project's update-signing key: the standard Base64 of its minisign
// public-key file (the comment line naming the key id, then the key line). Update packages are
// signed with the secret half, which never enters the repository.
inline constexpr std::string_view kUpdateSigningPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEMxNzFERDkxMjk4ODY5QkQKUldTOWFZZ3BrZDF4"
    "d2ZPV0IxQml6anltKzJBdmVaeUJtM0dxeHZFUEdDcUFldnY4b2lLcjU2aWIK";

}  // namespace orvane::shell

#pragma once

#include <expected>
#include <span>
#include <string>

namespace orvane::sigwarden {

// Checks FILE against SIGFILE for the public key KEY_B64, given as the arguments after the
// program name. Answers the description of the first failure, which the program writes after
// "Error: ".
std::expected<void, std::string> run_sigwarden(std::span<const char* const> args);

}  // namespace orvane::sigwarden

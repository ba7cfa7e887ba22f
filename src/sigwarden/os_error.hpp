#pragma once

#include <string>

namespace orvane::sigwarden {

// An operating-system error by its code, kind and message:
// `Os { code: 2, kind: NotFound, message: "No such file or directory" }`.
std::string describe_os_error(int code);

}  // namespace orvane::sigwarden

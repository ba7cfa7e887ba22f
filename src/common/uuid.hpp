#pragma once

#include <string>

namespace orvane::common {

// A random (version 4, RFC 9562 variant) UUID in its 36-character lower-case hyphenated form,
// drawn from the kernel's random source.
std::string uuid_v4();

}  // namespace orvane::common

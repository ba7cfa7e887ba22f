#pragma once

#include <string_view>

namespace orvane::common {

enum class LogLevel { kDebug, kInfo, kWarn, kError };

// Writes one line to standard error. Debug lines are written only when the environment variable
// ORVANE_LOG is "debug"; the other levels always.
void log(LogLevel level, std::string_view message);

}  // namespace orvane::common

#include "common/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvane::common {

namespace {

bool debug_enabled() {
  static const bool enabled = [] {
    const char* setting = std::getenv("ORVANE_LOG");
    return setting != nullptr && std::string_view(setting) == "debug";
  }();
  return enabled;
}

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug:
      return "DEBUG";
    case LogLevel::kInfo:
      return "INFO";
    case LogLevel::kWarn:
      return "WARN";
    case LogLevel::kError:
      return "ERROR";
  }
  return "";
}

}  // namespace

void log(LogLevel level, std::string_view message) {
  if (level == LogLevel::kDebug && !debug_enabled()) return;
  // One write per line so that lines of different threads do not interleave.
  std::string line = "[orvane ";
  line += level_name(level);
  line += "] ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace orvane::common

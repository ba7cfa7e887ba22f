#include "stream_proxy/proxy_log.hpp"

#include <string>

namespace orvane::stream_proxy {

void log_line(std::FILE* stream, std::string_view line) {
  // One write per line, so that lines of concurrent requests do not interleave.
  std::string whole(line);
  whole += '\n';
  std::fwrite(whole.data(), 1, whole.size(), stream);
  std::fflush(stream);
}

}  // namespace orvane::stream_proxy

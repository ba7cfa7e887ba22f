/*
 * Builds the text that records one relayed request in the log. The range header is first reduced
 * by range_for_log to an optional string, which access_line then quotes and joins to the method
 * and the redacted target.
 */
#include "stream_proxy/access_line.hpp"

#include <algorithm>

#include "net/redact_url.hpp"

namespace orvane::stream_proxy {

namespace http = boost::beast::http;

std::optional<std::string> range_for_log(const http::fields& request) {
  const auto it = request.find(http::field::range);
  if (it == request.end()) return std::nullopt;
  const std::string_view value = it->value();
  // Tab and 0x20 to 0x7E pass, so a line break or a non-ASCII byte drops the whole value. An empty
  // value passes and is shown as Some("").
  const bool printable = std::ranges::all_of(value, [](char c) {
    return c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E);
  });
  if (!printable) return std::nullopt;
  return std::string(value);
}

std::string access_line(std::string_view method, std::string_view target_url,
                        const std::optional<std::string>& range) {
  std::string shown = "None";
  if (range) {
    shown = "Some(\"";
    // Quotes and backslashes gain a backslash and a tab becomes \t, so a"b is shown as
    // Some("a\"b").
    for (char c : *range) {
      if (c == '"' || c == '\\') {
        shown += '\\';
        shown += c;
      } else if (c == '\t') {
        shown += "\\t";
      } else {
        shown += c;
      }
    }
    shown += "\")";
  }
  std::string line = "[stream-proxy] ";
  line.append(method).append(" target=");
  return line.append(net::redact_url(target_url)).append(" range=").append(shown);
}

}  // namespace orvane::stream_proxy

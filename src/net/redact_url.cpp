#include "net/redact_url.hpp"

#include <algorithm>
#include <optional>

#include "net/url.hpp"

namespace orvane::net {

namespace {

// "123", "123.ts", "123.m3u8": the stream id that ends an Xtream short path.
bool is_stream_file(std::string_view segment) {
  auto dot = segment.find('.');
  auto id = segment.substr(0, dot);
  if (id.empty() || !std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  if (dot == std::string_view::npos) return true;
  auto extension = segment.substr(dot + 1);
  return !extension.empty() && std::ranges::all_of(extension, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// Where the user name segment of an Xtream stream path is: after the kind in
// "/live/USER/PASS/..." (also "series", "movie" and "timeshift"), first in the short form
// "/USER/PASS/123.ts" that providers hand out for live channels.
std::optional<std::size_t> xtream_user_segment(const std::vector<std::string>& segments) {
  if (segments.size() >= 4) {
    const std::string& first = segments.front();
    if (first == "live" || first == "series" || first == "movie" || first == "timeshift") return 1;
  }
  if (segments.size() == 3 && is_stream_file(segments[2])) return 0;
  return std::nullopt;
}

std::string join_segments(const std::vector<std::string>& segments) {
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out.push_back('/');
    out += segments[i];
  }
  return out;
}

}  // namespace

FormPair redact_query_pair(FormPair pair) { return {std::move(pair.first), "<redacted>"}; }

std::string redact_url(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return "<invalid-url>";

  url->set_username("");
  url->set_password("");

  const auto* segments = url->path_segments();
  if (auto user = segments ? xtream_user_segment(*segments) : std::nullopt) {
    std::vector<std::string> redacted = *segments;
    redacted[*user] = "<user>";
    redacted[*user + 1] = "<password>";
    // The path setter percent-encodes the angle brackets.
    url->set_pathname(join_segments(redacted));
  }

  if (url->query) {
    std::vector<FormPair> pairs;
    for (auto& pair : parse_form_urlencoded(*url->query)) {
      pairs.push_back(redact_query_pair(std::move(pair)));
    }
    // The serializer's output needs no further encoding; no pairs leave an empty query ("?").
    url->query = serialize_form_urlencoded(pairs);
  }

  return url->href();
}

}  // namespace orvane::net

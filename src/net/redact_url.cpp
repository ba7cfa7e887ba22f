#include "net/redact_url.hpp"

#include "net/url.hpp"

namespace orvane::net {

namespace {

bool is_xtream_stream_path(const std::vector<std::string>& segments) {
  if (segments.size() < 4) return false;
  const std::string& first = segments.front();
  return first == "live" || first == "series" || first == "movie";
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

  if (const auto* segments = url->path_segments(); segments && is_xtream_stream_path(*segments)) {
    std::vector<std::string> redacted = *segments;
    redacted[1] = "<user>";
    redacted[2] = "<password>";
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

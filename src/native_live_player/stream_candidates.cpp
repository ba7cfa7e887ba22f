/*
 * Turns a request into the ordered list of streams to try and marks each as HLS or direct TS from
 * the URL text alone.
 */
#include "native_live_player/stream_candidates.hpp"

namespace orvane::native_live_player {
namespace {

bool ends_in_ts(std::string_view url) {
  const auto path = url.substr(0, url.find('?'));
  // Without this test, size() - 3 would wrap around for a shorter path.
  if (path.size() < 3) return false;
  std::string tail(path.substr(path.size() - 3));
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tail == ".ts";
}

}  // namespace

std::vector<StreamCandidate> build_stream_candidates(const NativeLivePlaybackRequest& request) {
  std::vector<StreamCandidate> candidates{{request.url, !ends_in_ts(request.url)}};
  // A fallback equal to the url would only list the same address twice.
  if (request.fallback_url && *request.fallback_url != request.url) {
    candidates.push_back({*request.fallback_url, true});
  }
  return candidates;
}

std::string_view source_kind(const StreamCandidate& candidate) {
  return candidate.is_hls ? "hls" : "direct-ts";
}

}  // namespace orvane::native_live_player

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "native_live_player/live_playback_request.hpp"

namespace orvane::native_live_player {

struct StreamCandidate {
  std::string url;
  bool is_hls = true;
};

// The request's url (HLS unless its part before "?" ends in ".ts"), then a differing
// fallbackUrl, always HLS.
std::vector<StreamCandidate> build_stream_candidates(const NativeLivePlaybackRequest& request);

// "hls" or "direct-ts".
std::string_view source_kind(const StreamCandidate& candidate);

}  // namespace orvane::native_live_player

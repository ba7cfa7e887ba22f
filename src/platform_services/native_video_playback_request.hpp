#pragma once

// The request of the native film and episode players of the iOS and macOS builds.

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/record_reader.hpp"

namespace orvane::platform_services {

struct NativeVideoPlaybackRequest {
  std::string src;
  std::string title;
  std::string media_type;
  std::optional<std::string> subtitle;
  std::optional<std::vector<std::optional<std::string>>> metadata;
  std::optional<std::string> poster;
  std::optional<double> resume_position;
};

constexpr auto record_schema(std::type_identity<NativeVideoPlaybackRequest>) {
  using R = NativeVideoPlaybackRequest;
  return common::declare_record<R>(
      "NativeVideoPlaybackRequest", common::field("src", &R::src),
      common::field("title", &R::title), common::field("mediaType", &R::media_type),
      common::field("subtitle", &R::subtitle), common::field("metadata", &R::metadata),
      common::field("poster", &R::poster), common::field("resumePosition", &R::resume_position));
}

}  // namespace orvane::platform_services

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/json_reader.hpp"

namespace orvane::fetch {

// One entry of a programme guide, as the page's guide holds it.
struct GuideProgramme {  // times are whole seconds since 1970 UTC
  std::string channel_id;
  std::int64_t start = 0;
  std::int64_t stop = 0;
  std::string title;  // UTF-8
  std::optional<std::string> description;
  std::optional<std::string> icon;

  bool operator==(const GuideProgramme&) const = default;
};
void to_json(common::Json& json, const GuideProgramme& programme);

}  // namespace orvane::fetch

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "fetch/guide_programme.hpp"

namespace orvane::fetch {

// The guide keeps what ends after the moment of reading and starts within the next day.
inline constexpr std::int64_t kGuideWindowSeconds = 86'400;
// A programme without a stop time is taken to last an hour.
inline constexpr std::int64_t kDefaultProgrammeSeconds = 3'600;

struct GuideWindow {
  explicit GuideWindow(std::int64_t now_seconds)
      : now(now_seconds), end(now_seconds + kGuideWindowSeconds) {}
  std::int64_t now;
  // The last moment a kept programme may start.
  std::int64_t end;
};

struct ProgrammeTimes {
  std::int64_t start;
  std::int64_t stop;
};

// The times of a programme whose start and stop attributes read so, when it is kept; else none.
std::optional<ProgrammeTimes> kept_times(std::string_view start, std::string_view stop,
                                         const GuideWindow& window);

// The times of the programme of a start tag's attribute text (what follows "<programme"), when
// it is kept.
std::optional<ProgrammeTimes> kept_element_times(std::string_view attributes,
                                                 const GuideWindow& window);

// The programme of one whole "<programme ...>...</programme>" element in UTF-8, when it is kept.
std::optional<GuideProgramme> read_programme(std::string_view element, const GuideWindow& window);

}  // namespace orvane::fetch

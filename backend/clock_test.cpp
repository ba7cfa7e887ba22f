/*
 * Checks parse_iso_time with tables of accepted and refused texts, and iso_time by a round trip.
 */
#include "clock.hpp"

#include <gtest/gtest.h>

namespace orvane::backend {
namespace {

using std::chrono::milliseconds;

// Answers nothing for text that does not parse, so a failed parse shows up as a mismatch in the
// table.
std::optional<std::int64_t> millis(std::string_view text) {
  auto t = parse_iso_time(text);
  if (!t) return std::nullopt;
  return std::chrono::duration_cast<milliseconds>(t->time_since_epoch()).count();
}

TEST(ParseIsoTime, ReadsWhatClientsSend) {
  const std::int64_t base = 1798678800000;  // 2026-12-31T01:00:00Z
  struct Case {
    std::string_view text;
    std::int64_t expected;
  };
  // The rows name the same instant apart from their fractions: 02:30 less 01:30, and 00:00 plus
  // 01:00, are both 01:00 UTC. Digits beyond the milliseconds are cut off by the cast in millis.
  for (const Case& c : std::initializer_list<Case>{
           {"2026-12-31T01:00:00.000Z", base},
           {"2026-12-31T01:00:00Z", base},
           {"2026-12-31 01:00:00.5Z", base + 500},
           {"2026-12-31T01:00:00.123456789Z", base + 123},
           {"2026-12-31T02:30:00+01:30", base},
           {"2026-12-31T00:00:00-01:00", base},
       }) {
    EXPECT_EQ(millis(c.text), c.expected) << c.text;
  }
  EXPECT_EQ(iso_time(*parse_iso_time("2026-12-31T01:00:00.250Z")), "2026-12-31T01:00:00.250Z");
}

TEST(ParseIsoTime, RefusesEverythingElse) {
  // The rows include a missing zone, an impossible day, an empty fraction and an offset without
  // its colon.
  for (std::string_view text :
       {"", "2026-12-31", "2026-12-31T01:00:00", "2026-02-30T01:00:00Z", "2026-12-31T24:00:00Z",
        "2026-12-31T01:00:00.Z", "2026-12-31T01:00:00Zjunk", "2026-12-31T01:00:00+0100",
        "1798678800000", "tomorrow"}) {
    EXPECT_FALSE(parse_iso_time(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace orvane::backend

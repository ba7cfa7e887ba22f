/*
 * Turns a guide's time, a run of digits with an optional zone, into seconds since the Unix epoch.
 * parse_xmltv_time measures the digits, has zone_minutes read the rest as an offset, then checks
 * the calendar fields and combines both. Anything unreadable gives no value, not a guess.
 */
#include "fetch/xmltv_time.hpp"

#include <array>
#include <chrono>
#include <utility>

#include "fetch/xmltv_text.hpp"
#include "net/code_points.hpp"

namespace orvane::fetch {
namespace {

// Minutes east of UTC: the universal names, those of RFC 5322, British summer time and the
// European zones. Names used for more than one zone (IST, ...) are left out, so that a time
// written with one is unreadable rather than wrong.
constexpr std::array<std::pair<std::string_view, int>, 20> kZoneMinutes{{
    {"Z", 0},      {"UT", 0},     {"UTC", 0},    {"GMT", 0},    {"WET", 0},
    {"BST", 60},   {"WEST", 60},  {"CET", 60},   {"CEST", 120}, {"EET", 120},
    {"EEST", 180}, {"MSK", 180},  {"EST", -300}, {"EDT", -240}, {"CST", -360},
    {"CDT", -300}, {"MST", -420}, {"MDT", -360}, {"PST", -480}, {"PDT", -420},
}};

// Both places must hold ASCII digits; the callers check that first.
int two_digits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

std::optional<int> zone_minutes(std::string_view zone) {
  // A time without a zone is taken as UTC.
  if (zone.empty()) return 0;
  if (zone[0] == '+' || zone[0] == '-') {
    if (zone.size() != 5) return std::nullopt;
    for (std::size_t i = 1; i < 5; ++i) {
      if (!net::is_ascii_digit(zone[i])) return std::nullopt;
    }
    const int hours = two_digits(zone, 1);
    const int minutes = two_digits(zone, 3);
    if (hours > 23 || minutes > 59) return std::nullopt;
    // The sign covers hours and minutes together: "-0130" is -(60 + 30) = -90.
    return (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
  }
  // Keeps the copy below within `upper`.
  if (zone.size() > 5) return std::nullopt;
  char upper[5];
  for (std::size_t i = 0; i < zone.size(); ++i) {
    if (!net::is_ascii_alpha(zone[i])) return std::nullopt;
    // Clearing bit 0x20 makes an ASCII letter upper case; it holds only for letters, hence the
    // test before it.
    upper[i] = static_cast<char>(zone[i] & ~0x20);
  }
  const std::string_view name(upper, zone.size());
  for (const auto& [known, minutes] : kZoneMinutes) {
    if (known == name) return minutes;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> parse_xmltv_time(std::string_view text) {
  text = trim_spaces(text);
  std::size_t digits = 0;
  while (digits < text.size() && net::is_ascii_digit(text[digits])) ++digits;
  // Whole two-digit fields only, from a bare year (4) to seconds (14).
  if (digits < 4 || digits > 14 || digits % 2 != 0) return std::nullopt;
  // The space is optional: the zone may follow the digits directly.
  std::size_t zone_at = digits;
  while (const std::size_t space = space_length_at(text, zone_at)) zone_at += space;
  const auto zone = zone_minutes(text.substr(zone_at));
  if (!zone) return std::nullopt;

  const int year = two_digits(text, 0) * 100 + two_digits(text, 2);
  const auto part = [&](std::size_t at, int absent) {
    // A field beyond the digits takes its earliest value, so a bare year means 1 January,
    // 00:00:00.
    return at + 2 <= digits ? two_digits(text, at) : absent;
  };
  const int month = part(4, 1);
  const int day = part(6, 1);
  const int hour = part(8, 0);
  const int minute = part(10, 0);
  const int second = part(12, 0);
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // ok() refuses days such as 30 February and must come before sys_days, whose result is
  // unspecified for them. A leap second (60) is refused too.
  if (year < 100 || !date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  // A zone east of UTC is ahead, so its offset is subtracted: "19700101010000 +0100" is 3600 -
  // 3600 = 0.
  return days * 86400 + hour * 3600 + minute * 60 + second - static_cast<std::int64_t>(*zone) * 60;
}

}  // namespace orvane::fetch

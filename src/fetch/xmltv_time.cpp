#include "fetch/xmltv_time.hpp"

#include <array>
#include <utility>

#include "fetch/xmltv_text.hpp"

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

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int two_digits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

std::optional<int> zone_minutes(std::string_view zone) {
  if (zone.empty()) return 0;
  if (zone[0] == '+' || zone[0] == '-') {
    if (zone.size() != 5) return std::nullopt;
    for (std::size_t i = 1; i < 5; ++i) {
      if (!is_digit(zone[i])) return std::nullopt;
    }
    const int hours = two_digits(zone, 1);
    const int minutes = two_digits(zone, 3);
    if (hours > 23 || minutes > 59) return std::nullopt;
    return (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
  }
  if (zone.size() > 5) return std::nullopt;
  char upper[5];
  for (std::size_t i = 0; i < zone.size(); ++i) {
    if (!is_letter(zone[i])) return std::nullopt;
    upper[i] = static_cast<char>(zone[i] & ~0x20);
  }
  const std::string_view name(upper, zone.size());
  for (const auto& [known, minutes] : kZoneMinutes) {
    if (known == name) return minutes;
  }
  return std::nullopt;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  if (month == 2) return is_leap(year) ? 29 : 28;
  return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t days_from_civil(int year, int month, int day) {
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return static_cast<std::int64_t>(era) * 146097 + day_of_era - 719468;
}

}  // namespace

std::optional<std::int64_t> parse_xmltv_time(std::string_view text) {
  text = trim_spaces(text);
  std::size_t digits = 0;
  while (digits < text.size() && is_digit(text[digits])) ++digits;
  if (digits < 4 || digits > 14 || digits % 2 != 0) return std::nullopt;
  std::size_t zone_at = digits;
  while (const std::size_t space = space_length_at(text, zone_at)) zone_at += space;
  const auto zone = zone_minutes(text.substr(zone_at));
  if (!zone) return std::nullopt;

  const int year = two_digits(text, 0) * 100 + two_digits(text, 2);
  const auto part = [&](std::size_t at, int absent) {
    return at + 2 <= digits ? two_digits(text, at) : absent;
  };
  const int month = part(4, 1);
  const int day = part(6, 1);
  const int hour = part(8, 0);
  const int minute = part(10, 0);
  const int second = part(12, 0);
  if (year < 100 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
    return std::nullopt;
  }
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
         static_cast<std::int64_t>(*zone) * 60;
}

}  // namespace orvane::fetch

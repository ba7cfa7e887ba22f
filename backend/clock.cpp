/*
 * Converts between time points and the ISO text used in requests and answers, and makes record
 * ids. Parsing walks the text once from left to right: small helpers check a piece and move a
 * shared position past it, and the first mismatch ends with nothing. Both directions work in UTC;
 * an offset in the input is subtracted, not kept.
 */
#include "clock.hpp"

#include <sodium.h>

#include <cctype>
#include <cstdio>
#include <ctime>

namespace orvane::backend {

std::string iso_time(std::chrono::system_clock::time_point t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  int millis = static_cast<int>(ms % 1000);
  // Before 1970 the remainder is negative, so a second is borrowed: -1 ms becomes second -1 with
  // 999 ms, printed as 1969-12-31T23:59:59.999Z.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return text;
}

namespace {

// Reads exactly `digits` decimal digits at `pos`, moving past them.
std::optional<int> read_digits(std::string_view text, std::size_t& pos, int digits) {
  // Checked up front so that the loop can't read past the end. On failure pos stays where it was.
  if (pos + static_cast<std::size_t>(digits) > text.size()) return std::nullopt;
  int value = 0;
  for (int i = 0; i < digits; ++i) {
    char c = text[pos + static_cast<std::size_t>(i)];
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += static_cast<std::size_t>(digits);
  return value;
}

// Moves past the character only when it matches, so a caller may try another one at the same
// place.
bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parse_iso_time(std::string_view text) {
  using namespace std::chrono;
  std::size_t pos = 0;
  auto year = read_digits(text, pos, 4);
  if (!year || !expect(text, pos, '-')) return std::nullopt;
  auto month = read_digits(text, pos, 2);
  if (!month || !expect(text, pos, '-')) return std::nullopt;
  auto day = read_digits(text, pos, 2);
  if (!day || pos >= text.size() || (text[pos] != 'T' && text[pos] != ' ')) return std::nullopt;
  ++pos;
  auto hour = read_digits(text, pos, 2);
  if (!hour || !expect(text, pos, ':')) return std::nullopt;
  auto minute = read_digits(text, pos, 2);
  if (!minute || !expect(text, pos, ':')) return std::nullopt;
  auto second = read_digits(text, pos, 2);
  // Hour 24 and a leap second of 60 are refused.
  if (!second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                      std::chrono::day{static_cast<unsigned>(*day)}};
  // The digits alone would allow 2026-02-30; ok() checks the day against the month and leap years.
  if (!date.ok()) return std::nullopt;

  nanoseconds fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t first = pos;
    // The first digit counts tenths of a second in nanoseconds, so ".5" adds 500,000,000. After
    // nine digits the scale is 0 and further ones are read but add nothing.
    std::int64_t scale = 100'000'000;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      fraction += nanoseconds{(text[pos] - '0') * scale};
      scale /= 10;
      ++pos;
    }
    // A point with no digit after it is refused.
    if (pos == first) return std::nullopt;
  }

  minutes offset{0};
  // Nothing to do for "Z": the offset is already zero.
  if (expect(text, pos, 'Z')) {
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    auto off_hour = read_digits(text, pos, 2);
    if (!off_hour || !expect(text, pos, ':')) return std::nullopt;
    auto off_minute = read_digits(text, pos, 2);
    if (!off_minute || *off_hour > 23 || *off_minute > 59) return std::nullopt;
    offset = minutes{sign * (*off_hour * 60 + *off_minute)};
  } else {
    return std::nullopt;
  }
  // Trailing text makes the whole input invalid.
  if (pos != text.size()) return std::nullopt;

  auto local = sys_days{date} + hours{*hour} + minutes{*minute} + seconds{*second} + fraction;
  // Local time is ahead of UTC by the offset: 02:30 at +01:30 is 01:00 UTC.
  return time_point_cast<system_clock::duration>(local - offset);
}

std::string random_record_id() {
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string id;
  for (int i = 0; i < 15; ++i) {
    // randombytes_uniform picks evenly among the 36 characters, where a plain remainder of a
    // random byte would favour some. Fifteen of them give about 77 bits; uniqueness is not checked
    // here.
    id += kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
  }
  return id;
}

}  // namespace orvane::backend

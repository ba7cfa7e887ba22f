#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::backend {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// "2026-12-31T00:43:53.123Z": every time the backend stores and answers.
std::string iso_time(std::chrono::system_clock::time_point t);

// Reads an ISO 8601 date and time as clients send them: "2026-12-31T00:43:53.123Z", a space
// instead of the "T", any number of fraction digits, and "Z" or an offset "+01:00". Nothing for
// any other text.
std::optional<std::chrono::system_clock::time_point> parse_iso_time(std::string_view text);

// A record id: 15 characters of [a-z0-9] from the system's random source.
std::string random_record_id();

}  // namespace orvane::backend

#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace orvane::backend {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// "2026-12-31T00:43:53.123Z": every time the backend stores and answers.
std::string iso_time(std::chrono::system_clock::time_point t);

// A record id: 15 characters of [a-z0-9] from the system's random source.
std::string random_record_id();

}  // namespace orvane::backend

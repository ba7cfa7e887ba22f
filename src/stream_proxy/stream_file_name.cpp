#include "stream_proxy/stream_file_name.hpp"

#include <algorithm>

namespace orvane::stream_proxy {

namespace {

constexpr std::string_view kStreamPrefix = "stream.";
constexpr std::string_view kFallback = "stream.bin";
constexpr std::size_t kLongestExtension = 12;

bool is_ascii_alphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool all_alphanumeric(std::string_view text) {
  return std::ranges::all_of(text, is_ascii_alphanumeric);
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string stream_file_name(std::string_view name) {
  const auto separator = name.find_last_of("/\\");
  const std::string_view segment =
      separator == std::string_view::npos ? name : name.substr(separator + 1);

  // A name this proxy made itself comes back unchanged, whatever the length of its extension.
  if (segment.size() > kStreamPrefix.size() && segment.starts_with(kStreamPrefix) &&
      all_alphanumeric(segment.substr(kStreamPrefix.size()))) {
    return lower_ascii(segment);
  }

  const auto dot = segment.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == segment.size()) return std::string(kFallback);
  const std::string_view extension = segment.substr(dot + 1);
  if (extension.size() > kLongestExtension || !all_alphanumeric(extension)) {
    return std::string(kFallback);
  }
  return std::string(kStreamPrefix) + lower_ascii(extension);
}

}  // namespace orvane::stream_proxy

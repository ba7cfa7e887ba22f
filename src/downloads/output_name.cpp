/*
 * Builds a finished file's name from the request's id and file name, cleaning each on its own
 * before joining them.
 */
#include "downloads/output_name.hpp"

#include <cstddef>

#include "net/code_points.hpp"

namespace orvane::downloads {
namespace {

constexpr std::size_t kMaxPartLength = 120;

// The White_Space property of Unicode.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_kept(char32_t c) {
  return net::is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::string sanitize_file_name_part(std::string_view text) {
  // The callers' texts come from the strict JSON reader and are valid UTF-8; a stray byte would
  // count as one character of its own.
  const std::u32string points = net::utf8_to_code_points(text);
  std::size_t first = 0;
  std::size_t last = points.size();
  while (first < last && is_white_space(points[first])) ++first;
  while (last > first && is_white_space(points[last - 1])) --last;
  if (first == last) return "download";

  std::string cleaned;
  for (std::size_t i = first; i < last; ++i) {
    // Working on code points gives one "_" per character, however many bytes it takes: "Élan 2"
    // becomes "_lan_2", then "lan_2" after trimming.
    cleaned += is_kept(points[i]) ? static_cast<char>(points[i]) : '_';
  }
  const auto begin = cleaned.find_first_not_of('_');
  if (begin == std::string::npos) return {};
  const auto end = cleaned.find_last_not_of('_');
  cleaned = cleaned.substr(begin, end - begin + 1);
  // Everything left is ASCII, so the cut cannot split a character. It can drop a late extension,
  // and output_file_name then sees no dot.
  if (cleaned.size() > kMaxPartLength) cleaned.resize(kMaxPartLength);
  return cleaned;
}

std::string output_file_name(const StartDownloadRequest& request) {
  const std::string id = sanitize_file_name_part(request.id);
  const std::string file_name = sanitize_file_name_part(request.file_name);
  // For the id "vod:1:42", "Film.mkv" gives "vod_1_42-Film.mkv" and "Film" gives "vod_1_42.mp4".
  if (file_name.find('.') != std::string::npos) return id + "-" + file_name;
  return id + ".mp4";
}

}  // namespace orvane::downloads

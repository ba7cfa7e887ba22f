#include "downloads/output_name.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::downloads {
namespace {

constexpr std::size_t kMaxPartLength = 120;

struct CodePoint {
  std::uint32_t value;
  std::size_t size;  // bytes in the text
};

// The text's characters. The callers' texts come from the strict JSON reader and are valid
// UTF-8; a stray byte would count as one character of its own.
std::vector<CodePoint> code_points(std::string_view text) {
  std::vector<CodePoint> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t size = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (i + size > text.size()) size = 1;
    std::uint32_t value = size == 1 ? lead : lead & (0x7F >> size);
    for (std::size_t k = 1; k < size; ++k) {
      value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    points.push_back({value, size});
    i += size;
  }
  return points;
}

// The White_Space property of Unicode.
bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool is_kept(std::uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

}  // namespace

std::string sanitize_file_name_part(std::string_view text) {
  const std::vector<CodePoint> points = code_points(text);
  std::size_t first = 0;
  std::size_t last = points.size();
  while (first < last && is_white_space(points[first].value)) ++first;
  while (last > first && is_white_space(points[last - 1].value)) --last;
  if (first == last) return "download";

  std::string cleaned;
  for (std::size_t i = first; i < last; ++i) {
    cleaned += is_kept(points[i].value) ? static_cast<char>(points[i].value) : '_';
  }
  const auto begin = cleaned.find_first_not_of('_');
  if (begin == std::string::npos) return {};
  const auto end = cleaned.find_last_not_of('_');
  cleaned = cleaned.substr(begin, end - begin + 1);
  if (cleaned.size() > kMaxPartLength) cleaned.resize(kMaxPartLength);
  return cleaned;
}

std::string output_file_name(const StartDownloadRequest& request) {
  const std::string id = sanitize_file_name_part(request.id);
  const std::string file_name = sanitize_file_name_part(request.file_name);
  if (file_name.find('.') != std::string::npos) return id + "-" + file_name;
  return id + ".mp4";
}

}  // namespace orvane::downloads

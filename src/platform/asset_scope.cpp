/*
 * Decides which file an asset URL may name and which bytes of it a Range header asks for. A URL
 * path is percent-decoded, resolved to its canonical form and only then matched against the
 * canonical folder; that order matters, because ".." and links can appear at either earlier step.
 * The range reader is independent and works from the header and the file size alone.
 */
#include "platform/asset_scope.hpp"

#include <charconv>
#include <system_error>

#include "common/hex_digit.hpp"

namespace orvane::platform {
namespace {

// Compares whole path components, so /a/downloads2/x is not within /a/downloads as a text prefix
// test would have it. Both paths must be canonical already, since ".." is compared like any other
// name.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return p != path.end();  // the folder itself is not a file inside it
}

// Accepts digits only, from start to end: "12x", "-1", empty text and values beyond 64 bits all
// give nullopt.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> percent_decode_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out.push_back(path[i]);
      continue;
    }
    // Both digits must exist: in "%41" at i = 0, 2 is below the size of 3, while "%4" is refused.
    if (i + 2 >= path.size()) return std::nullopt;
    const int hi = common::hex_digit_value(path[i + 1]);
    const int lo = common::hex_digit_value(path[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "%2F" this is 2 * 16 + 15 = 47, a slash. The output is not scanned again, so "%252F"
    // becomes the text "%2F".
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  // A NUL byte would cut the path short in the system calls below.
  if (out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

std::expected<std::filesystem::path, FileInFolderRefusal> canonical_file_in_folder(
    const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code ec;
  const auto canonical_folder = std::filesystem::canonical(folder, ec);
  if (ec) return std::unexpected(FileInFolderRefusal::kFolderUnresolved);
  auto canonical_file = std::filesystem::canonical(file, ec);
  if (ec) return std::unexpected(FileInFolderRefusal::kFileUnresolved);
  // A directory, or a file whose status cannot be read, is answered as kOutside too.
  if (!is_within(canonical_file, canonical_folder) ||
      !std::filesystem::is_regular_file(canonical_file, ec)) {
    return std::unexpected(FileInFolderRefusal::kOutside);
  }
  return canonical_file;
}

std::expected<std::filesystem::path, std::string> resolve_asset_path(
    std::string_view url_path, const std::filesystem::path& downloads_folder) {
  auto decoded = percent_decode_path(url_path);
  // A relative path would be resolved against the process's working directory, so it is refused
  // here.
  if (!decoded || decoded->empty() || decoded->front() != '/') {
    return std::unexpected("asset path is invalid");
  }
  auto file = canonical_file_in_folder(std::filesystem::path(*decoded), downloads_folder);
  if (!file && file.error() == FileInFolderRefusal::kFileUnresolved) {
    return std::unexpected("asset file not found");
  }
  if (!file) return std::unexpected("asset path is not allowed");
  return *file;
}

std::expected<std::optional<ByteRange>, std::string> parse_byte_range(std::string_view header,
                                                                      std::uint64_t size) {
  constexpr std::string_view kPrefix = "bytes=";
  if (!header.starts_with(kPrefix)) return std::nullopt;
  const auto spec = header.substr(kPrefix.size());
  if (spec.find(',') != std::string_view::npos) return std::nullopt;
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto first_text = spec.substr(0, dash);
  const auto last_text = spec.substr(dash + 1);
  // With size 100, "-10" gives 90 to 99, and "-500" is cut to n = 100, giving 0 to 99.
  if (first_text.empty()) {  // suffix range: the last N bytes
    const auto count = parse_u64(last_text);
    if (!count) return std::nullopt;
    if (*count == 0 || size == 0) return std::unexpected("range not satisfiable");
    const auto n = std::min(*count, size);
    return ByteRange{size - n, size - 1};
  }
  const auto first = parse_u64(first_text);
  if (!first) return std::nullopt;
  // The last byte is the default end; the test for zero keeps size - 1 from wrapping around.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    const auto parsed = parse_u64(last_text);
    if (!parsed || *parsed < *first) return std::nullopt;
    last = std::min(*parsed, last);
  }
  // Checked after the syntax, so a malformed header is ignored even when its start lies past the
  // end. An empty file has no satisfiable start.
  if (*first >= size) return std::unexpected("range not satisfiable");
  return ByteRange{*first, last};
}

}  // namespace orvane::platform

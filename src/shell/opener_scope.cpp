/*
 * Decides whether an address or a file may be opened, by matching it against the globs in a call's
 * scope. Both entry points refuse unusable input first, then hand a matcher to admitted, which
 * tries the deny entries before the allow entries. Addresses are matched as plain text, while file
 * paths are made canonical first and then compared segment by segment.
 */
#include "shell/opener_scope.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

namespace orvane::shell {
namespace {

using nlohmann::json;

// An entry with "app" needs the same name in the same case: "VLC" admits "VLC", but neither "vlc"
// nor a call without `with`.
bool app_matches(const json& entry, std::optional<std::string_view> with) {
  const auto app = entry.find("app");
  if (app == entry.end()) return !with;
  return with && app->is_string() && app->get_ref<const std::string&>() == *with;
}

// Matches one segment with "*" and "?" (no "/" inside a segment).
bool segment_matches(std::string_view pattern, std::string_view text) {
  // `star` is the place of the last "*" and `resume` the place in the text up to which it has
  // matched so far.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last "*" takes one character more and matching restarts behind it. With
      // "*.mkv" and "a.b.mkv", the "." at 1 leads to "b" instead of "m", so the "*" grows until
      // the "." at 3 fits.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The views point into `path`, which must outlive them. Because the loop also runs at start ==
// size, "a/" gives "a" and an empty segment, and an empty path gives one empty segment.
std::vector<std::string_view> split_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    segments.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

bool segments_match(const std::vector<std::string_view>& pattern, std::size_t p,
                    const std::vector<std::string_view>& path, std::size_t s) {
  if (p == pattern.size()) return s == path.size();
  if (pattern[p] == "**") {
    for (std::size_t k = s; k <= path.size(); ++k) {
      if (segments_match(pattern, p + 1, path, k)) return true;
    }
    return false;
  }
  return s < path.size() && segment_matches(pattern[p], path[s]) &&
         segments_match(pattern, p + 1, path, s + 1);
}

// The bytes are compared as unsigned char; as signed ones, UTF-8 bytes from 0x80 up would be
// negative and count as control characters.
bool has_control_or_space(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

template <typename Match>
bool admitted(const CallScope& scope, const char* key, Match match,
              std::optional<std::string_view> with) {
  // An entry that is no object, or lacks a string under `key`, covers nothing, whether it is in
  // the deny or the allow list.
  const auto covers = [&](const json& entry) {
    if (!entry.is_object()) return false;
    const auto value = entry.find(key);
    return value != entry.end() && value->is_string() &&
           match(value->get_ref<const std::string&>());
  };
  // A deny entry refuses whatever application is asked for, as its "app" is not looked at.
  if (std::any_of(scope.deny.begin(), scope.deny.end(), covers)) return false;
  return std::any_of(scope.allow.begin(), scope.allow.end(),
                     [&](const json& entry) { return covers(entry) && app_matches(entry, with); });
}

}  // namespace

// The whole address must match. Here "?" is an ordinary character, since addresses use it to begin
// a query, and "*" also runs across "/".
bool url_glob_matches(std::string_view pattern, std::string_view url) {
  std::size_t p = 0, u = 0, star = std::string_view::npos, resume = 0;
  while (u < url.size()) {
    if (p < pattern.size() && pattern[p] == url[u]) {
      ++p;
      ++u;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = u;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      u = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool path_glob_matches(std::string_view pattern, std::string_view path) {
  // Both sides need the leading "/", which is then cut off so that splitting does not begin with
  // an empty segment.
  if (!pattern.starts_with('/') || !path.starts_with('/')) return false;
  return segments_match(split_segments(pattern.substr(1)), 0, split_segments(path.substr(1)), 0);
}

bool opener_url_admitted(const CallScope& scope, std::string_view url,
                         std::optional<std::string_view> with) {
  if (url.empty() || has_control_or_space(url)) return false;
  return admitted(
      scope, "url", [&](const std::string& pattern) { return url_glob_matches(pattern, url); },
      with);
}

std::expected<std::filesystem::path, std::string> opener_path_admitted(
    const CallScope& scope, std::string_view path, std::optional<std::string_view> with,
    const std::filesystem::path& app_data_folder) {
  const std::string refused = "Not allowed to open path " + std::string(path);
  std::error_code ec;
  // Matching the resolved path keeps ".." and links from making a file outside the admitted folder
  // look as if it were inside.
  const auto file = std::filesystem::canonical(std::filesystem::path(path), ec);
  // A relative path would have been resolved against the current directory, so it is refused even
  // when the file exists.
  if (ec || path.empty() || !std::filesystem::path(path).is_absolute()) {
    return std::unexpected(refused);
  }
  // The data folder may itself be reached through a link; it needs the same resolved form as the
  // file or the globs would not match.
  const auto app_data = std::filesystem::weakly_canonical(app_data_folder, ec);
  if (ec) return std::unexpected(refused);
  const std::string file_text = file.string();
  const auto match = [&](const std::string& pattern) {
    constexpr std::string_view kAppData = "$APPDATA";
    std::string expanded = pattern;
    if (expanded.starts_with(kAppData)) expanded.replace(0, kAppData.size(), app_data.string());
    return path_glob_matches(expanded, file_text);
  };
  if (!admitted(scope, "path", match, with)) return std::unexpected(refused);
  return file;
}

}  // namespace orvane::shell

/*
 * Reads the update manifest and picks the package to offer for one target. The JSON is parsed and
 * mapped onto the records below through their schemas, then the version and the publication date
 * are checked, and after that the version is compared and the target looked up. A malformed
 * version or date is therefore an error even when there would be nothing to offer, while "no
 * update" is a success with an empty optional.
 */
#include "shell/updater/update_manifest.hpp"

#include <chrono>
#include <map>

#include "common/json_reader.hpp"
#include "common/record_reader.hpp"

namespace orvane::shell::updater {

// The signature is optional here so that a platform entry without one does not make the whole
// manifest unreadable; select_update refuses it when that entry is the one chosen.
struct ManifestArtifact {
  std::string url;
  std::optional<std::string> signature;
};
constexpr auto record_schema(std::type_identity<ManifestArtifact>) {
  return common::declare_record<ManifestArtifact>(
      "UpdateArtifact", common::field("url", &ManifestArtifact::url),
      common::field("signature", &ManifestArtifact::signature));
}

struct Manifest {
  std::string version;
  std::optional<std::string> pub_date;
  std::map<std::string, ManifestArtifact> platforms;
};
constexpr auto record_schema(std::type_identity<Manifest>) {
  return common::declare_record<Manifest>("UpdateManifest",
                                          common::field("version", &Manifest::version),
                                          common::field("pub_date", &Manifest::pub_date),
                                          common::field("platforms", &Manifest::platforms));
}

namespace {

// Reads exactly `count` decimal digits from `at`, with no sign or space allowed: "07" gives 0,
// then 0 * 10 + 7 = 7. `value` counts only when the result is true, as a bad character leaves a
// partial number in it.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  int year, month, day, hour, minute, second;
  // The size is tested before the separators are indexed, the last of them at 16, so a short text
  // is refused without reading past its end.
  if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
      !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2, hour) || text[13] != ':' ||
      !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second)) {
    return false;
  }
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // date.ok() knows month lengths and leap years: 2026-02-29 fails, 2028-02-29 passes. Second 60
  // is let through for leap seconds, whatever the minute.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) {
    return false;
  }
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    const std::size_t first = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // A dot needs at least one digit after it; in "29.Z" `at` has not moved past `first`.
    if (at == first) return false;
  }
  if (at == text.size()) return false;
  if (text[at] == 'Z' || text[at] == 'z') return at + 1 == text.size();
  int offset_hour, offset_minute;
  // The offset must be the last six characters, and that length is tested before text[at + 3] is
  // read. In "2026-12-31T02:10:29.5+01:00" the fraction ends at 21 and the size is 27, which is 21
  // + 6.
  return (text[at] == '+' || text[at] == '-') && text.size() == at + 6 &&
         digits(text, at + 1, 2, offset_hour) && text[at + 3] == ':' &&
         digits(text, at + 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

std::expected<std::optional<AvailablePackage>, std::string> select_update(
    std::string_view manifest_text, std::string_view target,
    const common::SemanticVersion& current) {
  const auto json = common::parse_json(manifest_text);
  if (!json) return std::unexpected("the update manifest is not valid JSON: " + json.error());
  auto manifest = common::read_json<Manifest>(*json);
  if (!manifest) return std::unexpected("the update manifest is invalid: " + manifest.error());

  std::string_view version_text = manifest->version;
  // Only the view is shortened, so the version handed back keeps its "v".
  if (version_text.starts_with('v') || version_text.starts_with('V')) version_text.remove_prefix(1);
  const auto version = common::parse_semantic_version(version_text);
  if (!version)
    return std::unexpected("the update manifest's version is invalid: " + version.error());
  if (manifest->pub_date && !is_rfc3339_date_time(*manifest->pub_date)) {
    return std::unexpected("the update manifest's pub_date is not an RFC 3339 date-time");
  }

  // Equal precedence is no update either. A pre-release ranks below its release, so 0.18.1-rc.1 is
  // not offered to a running 0.18.1.
  if (common::compare_precedence(*version, current) <= 0) return std::nullopt;
  const auto artifact = manifest->platforms.find(std::string(target));
  if (artifact == manifest->platforms.end()) return std::nullopt;
  if (!artifact->second.signature) {
    return std::unexpected("the update for " + std::string(target) + " has no signature");
  }
  return AvailablePackage{std::move(manifest->version), std::move(artifact->second.url),
                          std::move(*artifact->second.signature)};
}

}  // namespace orvane::shell::updater

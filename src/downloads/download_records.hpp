#pragma once

// What the downloads exchange with the web front end and keep on disk: the catalog entry, the
// start request, the metadata beside a partial file and the probe's answer, with their JSON forms.
// Every key is written, a missing value as null, in the order the front end and the catalog file
// expect.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/json_reader.hpp"
#include "common/record_reader.hpp"

namespace orvane::downloads {

using common::Json;

inline constexpr std::string_view kStateDownloading = "downloading";
inline constexpr std::string_view kStateReady = "ready";
inline constexpr std::string_view kStateCanceled = "canceled";
inline constexpr std::string_view kStateError = "error";

struct DownloadCatalogEntry {
  std::string id;
  std::string file_name;
  std::optional<std::string> type;
  std::optional<std::string> playlist_id;
  std::optional<std::string> item_id;
  std::optional<std::string> episode_id;
  std::optional<std::string> title;
  std::optional<std::string> local_path;
  std::string state;
  std::optional<std::uint64_t> bytes_downloaded;
  std::optional<std::uint64_t> bytes_total;
  std::optional<bool> supports_resume;
  std::optional<bool> accepts_ranges;
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
  std::optional<std::string> error;
  std::uint64_t updated_at = 0;

  bool operator==(const DownloadCatalogEntry&) const = default;
};

constexpr auto record_schema(std::type_identity<DownloadCatalogEntry>) {
  using E = DownloadCatalogEntry;
  return common::declare_record<E>(
      "DownloadCatalogEntry", common::field("id", &E::id), common::field("fileName", &E::file_name),
      common::field("type", &E::type), common::field("playlistId", &E::playlist_id),
      common::field("itemId", &E::item_id), common::field("episodeId", &E::episode_id),
      common::field("title", &E::title), common::field("localPath", &E::local_path),
      common::field("state", &E::state), common::field("bytesDownloaded", &E::bytes_downloaded),
      common::field("bytesTotal", &E::bytes_total),
      common::field("supportsResume", &E::supports_resume),
      common::field("acceptsRanges", &E::accepts_ranges), common::field("etag", &E::etag),
      common::field("lastModified", &E::last_modified), common::field("error", &E::error),
      common::field("updatedAt", &E::updated_at));
}

// The command replies, the event payload and, indented, each value of the catalog file.
void to_json(Json& json, const DownloadCatalogEntry& entry);

struct StartDownloadRequest {
  std::string id;
  // Probed and fetched, never stored.
  std::string url;
  std::string file_name;
  std::string title;
  std::string type;
  std::string playlist_id;
  std::string item_id;
  std::optional<std::string> episode_id;
  // The page's probe answers; the transfer probes for itself and trusts only its own answer for
  // the size and range support.
  std::optional<std::uint64_t> content_length;
  std::optional<bool> accepts_ranges;
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
};

constexpr auto record_schema(std::type_identity<StartDownloadRequest>) {
  using R = StartDownloadRequest;
  return common::declare_record<R>(
      "StartDownloadRequest", common::field("id", &R::id), common::field("url", &R::url),
      common::field("fileName", &R::file_name), common::field("title", &R::title),
      common::field("type", &R::type), common::field("playlistId", &R::playlist_id),
      common::field("itemId", &R::item_id), common::field("episodeId", &R::episode_id),
      common::field("contentLength", &R::content_length),
      common::field("acceptsRanges", &R::accepts_ranges), common::field("etag", &R::etag),
      common::field("lastModified", &R::last_modified));
}

struct PartMeta {
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
  bool accepts_ranges = false;
  std::optional<std::uint64_t> bytes_total;

  bool operator==(const PartMeta&) const = default;
};

constexpr auto record_schema(std::type_identity<PartMeta>) {
  return common::declare_record<PartMeta>("PartMeta", common::field("etag", &PartMeta::etag),
                                          common::field("lastModified", &PartMeta::last_modified),
                                          common::field("acceptsRanges", &PartMeta::accepts_ranges),
                                          common::field("bytesTotal", &PartMeta::bytes_total));
}

void to_json(Json& json, const PartMeta& meta);

struct DownloadProbeResult {
  bool supported = false;
  std::optional<std::string> reason;
  std::optional<std::uint64_t> content_length;
  std::optional<std::string> content_type;
  bool accepts_ranges = false;
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;

  bool operator==(const DownloadProbeResult&) const = default;
};

void to_json(Json& json, const DownloadProbeResult& result);

// The wall clock in milliseconds since the Unix epoch; 0 before it.
std::uint64_t now_millis();

// A record of the request in the given state, its resume facts and validators from the probe
// (the request's validators where the probe found none), stamped now.
DownloadCatalogEntry build_catalog_entry(const StartDownloadRequest& request,
                                         std::string_view state,
                                         std::optional<std::string> local_path,
                                         std::uint64_t bytes_downloaded,
                                         std::optional<std::uint64_t> bytes_total,
                                         const DownloadProbeResult& probe,
                                         std::optional<std::string> error);

// Two spaces per level, as the catalog and part metadata files are written. Fails with the
// encoder's text, for instance on a path that is not valid UTF-8.
std::expected<std::string, std::string> indented_json(const Json& json);

}  // namespace orvane::downloads

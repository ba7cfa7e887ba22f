/*
 * Turns the download records into JSON and builds the catalog entry that joins a start request
 * with what the probe found. The to_json overloads are found by the JSON library when a record is
 * converted, and indented_json then makes the text for the files. Fields that may be absent go
 * through or_null, which keeps the set of keys the same for every record of a type.
 */
#include "downloads/download_records.hpp"

#include <chrono>

#include "downloads/output_name.hpp"

namespace orvane::downloads {
namespace {

// Both branches name Json because the two sides of the conditional need one common type. An empty
// optional becomes null, while a present 0, false or empty string stays as it is.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// Starting from an empty object drops whatever the target held. The keys come out in the order of
// these assignments, so moving a line changes the written text.
void to_json(Json& json, const DownloadCatalogEntry& entry) {
  json = Json::object();
  json["id"] = entry.id;
  json["fileName"] = entry.file_name;
  json["type"] = or_null(entry.type);
  json["playlistId"] = or_null(entry.playlist_id);
  json["itemId"] = or_null(entry.item_id);
  json["episodeId"] = or_null(entry.episode_id);
  json["title"] = or_null(entry.title);
  json["localPath"] = or_null(entry.local_path);
  json["state"] = entry.state;
  json["bytesDownloaded"] = or_null(entry.bytes_downloaded);
  json["bytesTotal"] = or_null(entry.bytes_total);
  json["supportsResume"] = or_null(entry.supports_resume);
  json["acceptsRanges"] = or_null(entry.accepts_ranges);
  json["etag"] = or_null(entry.etag);
  json["lastModified"] = or_null(entry.last_modified);
  json["error"] = or_null(entry.error);
  json["updatedAt"] = entry.updated_at;
}

void to_json(Json& json, const PartMeta& meta) {
  json = Json::object();
  json["etag"] = or_null(meta.etag);
  json["lastModified"] = or_null(meta.last_modified);
  json["acceptsRanges"] = meta.accepts_ranges;
  json["bytesTotal"] = or_null(meta.bytes_total);
}

void to_json(Json& json, const DownloadProbeResult& result) {
  json = Json::object();
  json["supported"] = result.supported;
  json["reason"] = or_null(result.reason);
  json["contentLength"] = or_null(result.content_length);
  json["contentType"] = or_null(result.content_type);
  json["acceptsRanges"] = result.accepts_ranges;
  json["etag"] = or_null(result.etag);
  json["lastModified"] = or_null(result.last_modified);
}

std::uint64_t now_millis() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A negative count cast to unsigned would wrap: -1 would become 18446744073709551615, a time far
  // in the future.
  if (since_epoch.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

DownloadCatalogEntry build_catalog_entry(const StartDownloadRequest& request,
                                         std::string_view state,
                                         std::optional<std::string> local_path,
                                         std::uint64_t bytes_downloaded,
                                         std::optional<std::uint64_t> bytes_total,
                                         const DownloadProbeResult& probe,
                                         std::optional<std::string> error) {
  DownloadCatalogEntry entry;
  entry.id = request.id;
  // Stores the cleaned name and not the requested one: id "vod:1:42" with "Film.mkv" gives
  // "vod_1_42-Film.mkv".
  entry.file_name = output_file_name(request);
  entry.type = request.type;
  entry.playlist_id = request.playlist_id;
  entry.item_id = request.item_id;
  entry.episode_id = request.episode_id;
  entry.title = request.title;
  entry.local_path = std::move(local_path);
  entry.state = std::string(state);
  entry.bytes_downloaded = bytes_downloaded;
  entry.bytes_total = bytes_total;
  // Both flags come from the probe; the request's own accepts_ranges is not consulted.
  entry.supports_resume = probe.accepts_ranges;
  entry.accepts_ranges = probe.accepts_ranges;
  // The two validators fall back separately, so an entry can hold the page's ETag beside the
  // probe's Last-Modified.
  entry.etag = probe.etag ? probe.etag : request.etag;
  entry.last_modified = probe.last_modified ? probe.last_modified : request.last_modified;
  entry.error = std::move(error);
  entry.updated_at = now_millis();
  return entry;
}

// The encoder throws on text that is not valid UTF-8. Catching it here lets callers handle that
// like any other failed write.
std::expected<std::string, std::string> indented_json(const Json& json) {
  try {
    return json.dump(2);
  } catch (const Json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace orvane::downloads

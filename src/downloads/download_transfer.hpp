#pragma once

// One download from start to end: its own probe, a resume from the part file when the server
// and the stored metadata allow it, the body streamed into the part file with progress events,
// and the final record in the catalog.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/fields.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "downloads/download_network.hpp"
#include "downloads/download_records.hpp"
#include "shell_base/app.hpp"

namespace orvane::downloads {

inline constexpr std::string_view kDownloadProgressEvent = "download://progress";
inline constexpr std::chrono::seconds kTransferTimeout{3600};
// A progress event goes out once more than this many bytes arrived since the last one.
inline constexpr std::uint64_t kProgressStep = 1'048'575;

// Answers the final record: "ready", or "canceled" when it was asked to stop. Every failure after
// the "downloading" record was stored is recorded as "error" and answered as its text.
boost::asio::awaitable<std::expected<DownloadCatalogEntry, std::string>> start_download(
    shell::App& app, StartDownloadRequest request, DownloadNetwork network);

// Whether a part file written under `stored` continues the file the probe describes.
bool can_resume(const std::optional<PartMeta>& stored, const DownloadProbeResult& probe);

// Whether a 206 answer continues at the offset asked for and names the expected size.
std::expected<void, std::string> check_resume_content_range(
    const boost::beast::http::fields& headers, std::uint64_t offset,
    std::optional<std::uint64_t> total);

// Sends the entry to every listener; a failed emission is ignored.
void emit_download_progress(const shell::App& app, const DownloadCatalogEntry& entry);

}  // namespace orvane::downloads

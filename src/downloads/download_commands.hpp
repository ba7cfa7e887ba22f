#pragma once

// The commands of the downloads, as the command table registers them. The network ones use the
// shipped program's target check, which refuses private networks.

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "downloads/download_records.hpp"
#include "shell_base/app.hpp"

namespace orvane::downloads {

boost::asio::awaitable<std::expected<DownloadCatalogEntry, std::string>> start_download_command(
    shell::App& app, StartDownloadRequest request);

boost::asio::awaitable<std::expected<DownloadProbeResult, std::string>> probe_download_url(
    shell::App& app, std::string url);

// Every record, in ascending byte order of the id; stale "downloading" records are settled first.
std::expected<std::vector<DownloadCatalogEntry>, std::string> list_downloads(shell::App& app);

std::expected<std::optional<DownloadCatalogEntry>, std::string> get_download(shell::App& app,
                                                                             const std::string& id);

// Marks a running transfer to stop, which records its own "canceled"; a "downloading" record
// that no transfer runs for any more is set to "canceled" at once and announced. Otherwise
// nothing is written.
std::expected<void, std::string> cancel_download(shell::App& app, const std::string& id);

// Removes the record's files, then the record; refused while the download runs.
std::expected<void, std::string> delete_download(shell::App& app, const std::string& id);

// The URL on the loopback server that the page's media element plays the finished download
// from: "Download is not ready: {id}" unless its record is "ready", the sharing's errors otherwise.
std::expected<std::string, std::string> prepare_download_playback(shell::App& app,
                                                                  const std::string& id);

// Stops every running transfer, waits for them, and removes every file of the downloads folder,
// the catalog included. Sub-folders are left alone.
boost::asio::awaitable<std::expected<void, std::string>> clear_downloads(shell::App& app);

}  // namespace orvane::downloads

#include "downloads/download_transfer.hpp"

#include <fcntl.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "common/utf8_lossy.hpp"
#include "downloads/catalog_store.hpp"
#include "downloads/download_files.hpp"
#include "downloads/download_probe.hpp"
#include "downloads/download_registry.hpp"
#include "downloads/file_io.hpp"
#include "downloads/output_name.hpp"
#include "fetch/status_reason.hpp"
#include "net/code_points.hpp"

namespace orvane::downloads {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using boost::asio::awaitable;

namespace {

// One transfer after its "downloading" record was stored: whatever ends it from here is recorded
// in the catalog and announced.
class Transfer {
 public:
  Transfer(shell::App& app, const StartDownloadRequest& request, DownloadReservation& reservation,
           DownloadProbeResult probe, fs::path output, std::uint64_t offset)
      : app_(app),
        registry_(download_registry(app)),
        request_(request),
        reservation_(reservation),
        probe_(std::move(probe)),
        catalog_(catalog_path(output.parent_path())),
        output_(std::move(output)),
        part_(part_path(output_)),
        total_(probe_.content_length),
        offset_(offset),
        downloaded_(offset) {}

  awaitable<std::expected<DownloadCatalogEntry, std::string>> run(DownloadNetwork network);

 private:
  DownloadCatalogEntry record(std::string_view state, std::optional<std::string> local_path,
                              std::optional<std::string> error) const {
    return build_catalog_entry(request_, state, std::move(local_path), downloaded_, total_, probe_,
                               std::move(error));
  }

  // Stores the record under the registry lock and gives up the reservation in the same section,
  // so a new start of the id can never see its own record overwritten by this one.
  std::expected<DownloadCatalogEntry, std::string> store_final(DownloadRegistry::Locked& locked,
                                                               const DownloadCatalogEntry& entry) {
    auto catalog = load_catalog(catalog_);
    if (!catalog) return std::unexpected(std::move(catalog.error()));
    (*catalog)[entry.id] = entry;
    if (auto saved = save_catalog(catalog_, *catalog); !saved) {
      return std::unexpected(std::move(saved.error()));
    }
    locked.release(reservation_);
    return entry;
  }

  // Canceled, or an error with its message; a pending cancel request wins either way.
  std::expected<DownloadCatalogEntry, std::string> record_terminal_state(
      std::optional<std::string> error) {
    const bool failed = error.has_value();
    DownloadCatalogEntry outcome =
        record(failed ? kStateError : kStateCanceled, std::nullopt, std::move(error));
    std::expected<DownloadCatalogEntry, std::string> stored;
    {
      auto locked = registry_.lock();
      if (failed && locked.is_cancel_requested(request_.id)) {
        outcome = record(kStateCanceled, std::nullopt, std::nullopt);
      }
      stored = store_final(locked, outcome);
    }
    if (stored) emit_download_progress(app_, *stored);
    return stored;
  }

  // The command's error: the message, and why it could not be recorded when it could not.
  std::string fail_download(std::string message) {
    auto recorded = record_terminal_state(message);
    if (!recorded) return message + "; failed to persist terminal state: " + recorded.error();
    return message;
  }

  std::expected<DownloadCatalogEntry, std::string> finish_download() {
    std::expected<DownloadCatalogEntry, std::string> stored;
    {
      auto locked = registry_.lock();
      if (locked.is_cancel_requested(request_.id)) {
        stored = store_final(locked, record(kStateCanceled, std::nullopt, std::nullopt));
      } else {
        if (total_ && downloaded_ != *total_) {
          return std::unexpected("Download incomplete: received " + std::to_string(downloaded_) +
                                 " of " + std::to_string(*total_) + " bytes");
        }
        std::error_code error;
        fs::rename(part_, output_, error);
        if (error) return std::unexpected("Failed to finalize download: " + error.message());
        stored =
            store_final(locked, record(kStateReady, common::to_utf8_lossy(output_.native()), {}));
        if (!stored) {
          // Back to a part file, so that a later start resumes instead of losing the bytes.
          fs::rename(output_, part_, error);
          if (error) {
            return std::unexpected(
                stored.error() +
                "; failed to restore resumable partial after catalog error: " + error.message());
          }
          return stored;
        }
        remove_file_quietly(part_meta_path(output_));
      }
    }
    if (stored) emit_download_progress(app_, *stored);
    return stored;
  }

  shell::App& app_;
  DownloadRegistry& registry_;
  const StartDownloadRequest& request_;
  DownloadReservation& reservation_;
  DownloadProbeResult probe_;
  fs::path catalog_;
  fs::path output_;
  fs::path part_;
  std::optional<std::uint64_t> total_;
  std::uint64_t offset_;
  std::uint64_t downloaded_;
};

awaitable<std::expected<DownloadCatalogEntry, std::string>> Transfer::run(DownloadNetwork network) {
  PartMeta meta;
  meta.etag = probe_.etag;
  meta.last_modified = probe_.last_modified;
  meta.accepts_ranges = probe_.accepts_ranges;
  meta.bytes_total = probe_.content_length;
  if (auto written = write_part_meta(output_, meta); !written) {
    co_return std::unexpected(fail_download(std::move(written.error())));
  }

  std::string current = request_.url;
  std::optional<net::HttpResponse> response;
  for (int request = 0; request < kRequestsPerChain; ++request) {
    auto client = co_await build_download_client(current, kTransferTimeout, network);
    if (!client) co_return std::unexpected(fail_download(std::move(client.error())));
    std::optional<std::string> range;
    if (offset_ > 0) range = "bytes=" + std::to_string(offset_) + "-";
    auto sent = co_await client->send(http::verb::get, current, std::move(range));
    if (!sent) {
      co_return std::unexpected(fail_download("Failed to start download: " + sent.error().message));
    }
    const unsigned status = sent->status();
    if (status >= 300 && status <= 399) {
      auto next = co_await redirect_location(sent->headers(), current, network);
      if (!next) co_return std::unexpected(fail_download(std::move(next.error())));
      current = std::move(*next);
      continue;
    }
    response.emplace(std::move(*sent));
    break;
  }
  if (!response) co_return std::unexpected(fail_download("too many redirects"));

  const unsigned status = response->status();
  if (status < 200 || status > 299) {
    co_return std::unexpected(
        fail_download("HTTP " + fetch::status_with_reason(status) + " while downloading"));
  }
  if (status == 206) {
    if (auto checked = check_resume_content_range(response->headers(), offset_, total_); !checked) {
      co_return std::unexpected(fail_download(std::move(checked.error())));
    }
  }

  std::expected<OwnedFile, std::string> file = std::unexpected(std::string());
  if (offset_ > 0 && status == 206) {
    // Never created anew here: appending to an empty file would make a wrong file look whole.
    file = OwnedFile::open(part_, O_WRONLY | O_APPEND);
    if (!file)
      co_return std::unexpected(fail_download("Failed to resume download: " + file.error()));
  } else {
    // The server ignored the range and sends the whole file again.
    if (offset_ > 0) remove_file_quietly(part_);
    downloaded_ = 0;
    file = OwnedFile::open(part_, O_WRONLY | O_CREAT | O_TRUNC);
    if (!file) {
      co_return std::unexpected(fail_download("Failed to create download file: " + file.error()));
    }
  }

  std::uint64_t last_reported = downloaded_;
  emit_download_progress(app_, record(kStateDownloading, std::nullopt, std::nullopt));
  for (;;) {
    auto piece = co_await response->read_some();
    if (registry_.is_cancel_requested(request_.id)) co_return record_terminal_state(std::nullopt);
    if (!piece) {
      co_return std::unexpected(
          fail_download("Failed to read download chunk: " + piece.error().message));
    }
    if (!*piece) break;
    if (auto written = file->write_all(**piece); !written) {
      co_return std::unexpected(
          fail_download("Failed to write download chunk: " + written.error()));
    }
    downloaded_ += (*piece)->size();
    // A body that runs past the size the server announced is not the file that was probed; it
    // fails as incomplete below, and reading on would only fill the disk.
    if (total_ && downloaded_ > *total_) break;
    if (downloaded_ - last_reported > kProgressStep || (total_ && downloaded_ >= *total_)) {
      emit_download_progress(app_, record(kStateDownloading, std::nullopt, std::nullopt));
      last_reported = downloaded_;
    }
  }

  if (auto synced = file->sync(); !synced) {
    co_return std::unexpected(fail_download("Failed to sync download file: " + synced.error()));
  }
  auto finished = finish_download();
  if (!finished) co_return std::unexpected(fail_download(std::move(finished.error())));
  co_return finished;
}

}  // namespace

bool can_resume(const std::optional<PartMeta>& stored, const DownloadProbeResult& probe) {
  if (!stored || !stored->accepts_ranges || !probe.accepts_ranges) return false;
  if (stored->etag) return probe.etag && *probe.etag == *stored->etag;
  return !probe.etag && stored->last_modified && probe.last_modified &&
         *stored->last_modified == *probe.last_modified;
}

std::expected<void, std::string> check_resume_content_range(const http::fields& headers,
                                                            std::uint64_t offset,
                                                            std::optional<std::uint64_t> total) {
  if (headers.find(http::field::content_range) == headers.end()) {
    return std::unexpected(std::string("Missing Content-Range for resumed download"));
  }
  const auto malformed = [] {
    return std::unexpected(std::string("Malformed Content-Range for resumed download"));
  };
  auto value = readable_header(headers, http::field::content_range);
  if (!value) return malformed();
  const auto space = value->find(' ');
  if (space == std::string_view::npos) return malformed();
  const std::string_view unit = value->substr(0, space);
  const std::string_view rest = value->substr(space + 1);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return malformed();
  const std::string_view range = rest.substr(0, slash);
  const auto dash = range.find('-');
  if (dash == std::string_view::npos) return malformed();
  const auto start = parse_u64_decimal(range.substr(0, dash));
  const auto end = parse_u64_decimal(range.substr(dash + 1));
  const auto size = parse_u64_decimal(rest.substr(slash + 1));
  if (net::ascii_lowercase(unit) != "bytes" || !start || !end || !size || *end >= *size ||
      *start > *end) {
    return malformed();
  }
  if (*start != offset) {
    return std::unexpected("Content-Range start " + std::to_string(*start) +
                           " does not match requested offset " + std::to_string(offset));
  }
  if (total && *size != *total) {
    return std::unexpected("Content-Range total " + std::to_string(*size) +
                           " does not match expected total " + std::to_string(*total));
  }
  return {};
}

void emit_download_progress(const shell::App& app, const DownloadCatalogEntry& entry) {
  (void)app.emit(kDownloadProgressEvent, Json(entry));
}

awaitable<std::expected<DownloadCatalogEntry, std::string>> start_download(
    shell::App& app, StartDownloadRequest request, DownloadNetwork network) {
  auto reservation = download_registry(app).reserve_download(request.id, output_file_name(request));
  if (!reservation) co_return std::unexpected(std::move(reservation.error()));
  if (!co_await check_download_url(request.url, network)) {
    co_return std::unexpected(std::string(kDownloadUrlNotAllowed));
  }
  auto probe = co_await probe_download(request.url, network);
  if (!probe) co_return std::unexpected(std::move(probe.error()));
  if (!probe->supported) {
    co_return std::unexpected(probe->reason.value_or(std::string("Download unsupported")));
  }

  auto output = output_path(app, request);
  if (!output) co_return std::unexpected(std::move(output.error()));
  const fs::path part = part_path(*output);
  std::uint64_t offset = 0;
  std::error_code error;
  const std::uintmax_t part_size = fs::file_size(part, error);
  if (!error && part_size > 0 && can_resume(read_part_meta(*output), *probe)) {
    offset = part_size;
  } else {
    remove_file_quietly(part);
  }

  const DownloadCatalogEntry started =
      build_catalog_entry(request, kStateDownloading, std::nullopt, offset, probe->content_length,
                          *probe, std::nullopt);
  if (auto inserted = insert_catalog_entry(app, started); !inserted) {
    co_return std::unexpected(std::move(inserted.error()));
  }
  Transfer transfer(app, request, *reservation, std::move(*probe), std::move(*output), offset);
  co_return co_await transfer.run(std::move(network));
}

}  // namespace orvane::downloads

#include "downloads/download_transfer.hpp"

#include <fcntl.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/utf8_lossy.hpp"
#include "downloads/body_reader.hpp"
#include "downloads/catalog_store.hpp"
#include "downloads/download_files.hpp"
#include "downloads/download_probe.hpp"
#include "downloads/download_registry.hpp"
#include "downloads/file_io.hpp"
#include "downloads/output_name.hpp"
#include "downloads/part_writer.hpp"
#include "downloads/watched_send.hpp"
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
        watch_{registry_, request_.id},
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
  // The answer to the GET after its redirects; the error is not recorded yet.
  awaitable<std::expected<net::HttpResponse, std::string>> request_body(
      const DownloadNetwork& network);
  awaitable<std::expected<DownloadCatalogEntry, std::string>> stream_body(
      net::HttpResponse& response, PartWriter& writer, std::chrono::milliseconds idle_timeout);
  // The part file already holds the whole file.
  awaitable<std::expected<DownloadCatalogEntry, std::string>> finish_whole_part();
  // Flushes the part file and records it ready, both on the blocking pool.
  awaitable<std::expected<DownloadCatalogEntry, std::string>> complete(PartWriter& writer);

  awaitable<std::expected<void, std::string>> append_batch(PartWriter& writer,
                                                           const std::string& batch) {
    return on_blocking_pool([&writer, &batch] { return writer.append(batch); });
  }

  void batch_written(std::uint64_t size) {
    downloaded_ += size;
    if (downloaded_ - last_reported_ > kProgressStep || (total_ && downloaded_ >= *total_)) {
      emit_download_progress(app_, record(kStateDownloading, std::nullopt, std::nullopt));
      last_reported_ = downloaded_;
    }
  }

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
    std::expected<void, std::string> saved = std::unexpected(std::string());
    if (catalog) {
      (*catalog)[entry.id] = entry;
      saved = save_catalog(catalog_, *catalog);
    } else {
      saved = std::unexpected(std::move(catalog.error()));
    }
    if (!saved) {
      // A ready record that failed went back to being a part; the error recorded next says so.
      if (entry.state != kStateReady) locked.keep_unsaved(entry);
      return std::unexpected(std::move(saved.error()));
    }
    locked.release(reservation_);
    return entry;
  }

  // Canceled, or an error with its message; a pending cancel request wins either way. Blocks on
  // the catalog's synced write.
  std::expected<DownloadCatalogEntry, std::string> store_terminal_state(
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

  awaitable<std::expected<DownloadCatalogEntry, std::string>> record_terminal_state(
      std::optional<std::string> error) {
    return on_blocking_pool([this, error = std::move(error)]() mutable {
      return store_terminal_state(std::move(error));
    });
  }

  // The command's error: the message, and why it could not be recorded when it could not.
  awaitable<std::string> fail_download(std::string message) {
    auto recorded = co_await record_terminal_state(message);
    if (!recorded) co_return message + "; failed to persist terminal state: " + recorded.error();
    co_return message;
  }

  // The disk's calls of a transfer block; they wait on the blocking pool, not on the threads that
  // every async command shares.
  template <class Work>
  awaitable<std::invoke_result_t<Work&>> on_blocking_pool(Work work) {
    return shell::run_blocking(app_.runtime(), std::move(work));
  }

  // Appended to when the answer continues the part; never created anew then, since appending to
  // an empty file would make a wrong file look whole. Otherwise the server sends the whole file
  // again, into a new part.
  std::expected<OwnedFile, std::string> open_part(bool resumed) {
    if (resumed) {
      auto file = OwnedFile::open(part_, O_WRONLY | O_APPEND);
      if (!file) return std::unexpected("Failed to resume download: " + file.error());
      return file;
    }
    if (offset_ > 0) remove_file_quietly(part_);
    auto file = OwnedFile::open(part_, O_WRONLY | O_CREAT | O_TRUNC);
    if (!file) return std::unexpected("Failed to create download file: " + file.error());
    return file;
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
  const CancelWatch watch_;
  DownloadReservation& reservation_;
  DownloadProbeResult probe_;
  fs::path catalog_;
  fs::path output_;
  fs::path part_;
  std::optional<std::uint64_t> total_;
  std::uint64_t offset_;
  std::uint64_t downloaded_;
  std::uint64_t last_reported_ = 0;
};

struct PreparedTransfer {
  fs::path output;
  // Where the part file continues.
  std::uint64_t offset = 0;
};

// Everything a start does on disk before its first request: the output path, a part to resume
// or remove, the free space, the "downloading" record. It blocks on the catalog's synced write.
std::expected<PreparedTransfer, std::string> prepare_transfer(shell::App& app,
                                                              const StartDownloadRequest& request,
                                                              const DownloadProbeResult& probe) {
  auto output = output_path(app, request);
  if (!output) return std::unexpected(std::move(output.error()));
  const fs::path part = part_path(*output);
  std::uint64_t offset = 0;
  std::error_code error;
  const std::uintmax_t part_size = fs::file_size(part, error);
  // A part longer than the file cannot be a piece of it.
  const bool fits = !probe.content_length || part_size <= *probe.content_length;
  if (!error && part_size > 0 && fits && can_resume(read_part_meta(*output), probe)) {
    offset = part_size;
  } else {
    remove_file_quietly(part);
  }
  if (probe.content_length) {
    if (auto room = check_free_space(output->parent_path(), *probe.content_length - offset);
        !room) {
      return std::unexpected(std::move(room.error()));
    }
  }
  const DownloadCatalogEntry started = build_catalog_entry(
      request, kStateDownloading, std::nullopt, offset, probe.content_length, probe, std::nullopt);
  if (auto inserted = insert_catalog_entry(app, started); !inserted) {
    return std::unexpected(std::move(inserted.error()));
  }
  return PreparedTransfer{std::move(*output), offset};
}

// The size in a 416 answer's "bytes */N": what the server's file holds.
std::optional<std::uint64_t> unsatisfied_range_size(const http::fields& headers) {
  auto value = readable_header(headers, http::field::content_range);
  if (!value) return std::nullopt;
  const auto space = value->find(' ');
  if (space == std::string_view::npos || net::ascii_lowercase(value->substr(0, space)) != "bytes") {
    return std::nullopt;
  }
  const std::string_view rest = value->substr(space + 1);
  if (!rest.starts_with("*/")) return std::nullopt;
  return parse_u64_decimal(rest.substr(2));
}

awaitable<std::expected<DownloadCatalogEntry, std::string>> Transfer::run(DownloadNetwork network) {
  PartMeta meta;
  meta.etag = probe_.etag;
  meta.last_modified = probe_.last_modified;
  meta.accepts_ranges = probe_.accepts_ranges;
  meta.bytes_total = probe_.content_length;
  if (auto written = co_await on_blocking_pool([&] { return write_part_meta(output_, meta); });
      !written) {
    co_return std::unexpected(co_await fail_download(std::move(written.error())));
  }
  // Every byte already arrived before the program stopped, the flush perhaps not: asking for
  // more would only earn a 416.
  if (total_ && offset_ == *total_) co_return co_await finish_whole_part();

  auto response = co_await request_body(network);
  if (!response && registry_.is_cancel_requested(request_.id)) {
    co_return co_await record_terminal_state(std::nullopt);
  }
  if (!response) co_return std::unexpected(co_await fail_download(std::move(response.error())));
  if (response->status() == 416 && offset_ > 0) {
    // The server's file is as long as the part: every byte is there, whatever the probe said.
    if (unsatisfied_range_size(response->headers()) == offset_) {
      total_ = offset_;
      co_return co_await finish_whole_part();
    }
    // The server's file is not the one the part continues.
    co_await on_blocking_pool([this] {
      remove_file_quietly(part_);
      return true;
    });
    offset_ = 0;
    downloaded_ = 0;
    response = co_await request_body(network);
    if (!response) co_return std::unexpected(co_await fail_download(std::move(response.error())));
  }

  const unsigned status = response->status();
  if (status < 200 || status > 299) {
    co_return std::unexpected(
        co_await fail_download("HTTP " + fetch::status_with_reason(status) + " while downloading"));
  }
  if (status == 206) {
    if (auto checked = check_resume_content_range(response->headers(), offset_, total_); !checked) {
      co_return std::unexpected(co_await fail_download(std::move(checked.error())));
    }
  }

  const bool resumed = offset_ > 0 && status == 206;
  if (!resumed) downloaded_ = 0;
  auto file = co_await on_blocking_pool([this, resumed] { return open_part(resumed); });
  if (!file) co_return std::unexpected(co_await fail_download(std::move(file.error())));
  PartWriter writer(std::move(*file), downloaded_);
  last_reported_ = downloaded_;
  emit_download_progress(app_, record(kStateDownloading, std::nullopt, std::nullopt));
  co_return co_await stream_body(*response, writer, network.idle_timeout);
}

awaitable<std::expected<net::HttpResponse, std::string>> Transfer::request_body(
    const DownloadNetwork& network) {
  std::optional<std::string> range;
  std::optional<std::string> validator;
  if (offset_ > 0) {
    range = "bytes=" + std::to_string(offset_) + "-";
    validator = probe_.etag ? probe_.etag : probe_.last_modified;
  }
  std::string current = request_.url;
  for (int request = 0; request < kRequestsPerChain; ++request) {
    auto client = co_await build_download_client(current, kTransferTimeout, network);
    if (!client) co_return std::unexpected(std::move(client.error()));
    // Up to the answer's head, which a cancel request or the idle time-out cuts short, so that a
    // server that never answers cannot hold the transfer.
    auto sent = co_await send_watched(*client, http::verb::get, current, range, validator, watch_,
                                      network.idle_timeout);
    if (!sent) co_return std::unexpected("Failed to start download: " + sent.error().message);
    const unsigned status = sent->status();
    if (status < 300 || status > 399) co_return std::move(*sent);
    auto next = co_await redirect_location(sent->headers(), current, network);
    if (!next) co_return std::unexpected(std::move(next.error()));
    current = std::move(*next);
  }
  co_return std::unexpected(std::string("too many redirects"));
}

awaitable<std::expected<DownloadCatalogEntry, std::string>> Transfer::stream_body(
    net::HttpResponse& response, PartWriter& writer, std::chrono::milliseconds idle_timeout) {
  using boost::asio::experimental::awaitable_operators::operator&&;
  std::string filled;
  std::string filling;
  std::expected<void, std::string> written;
  BodyRead read;
  {
    BodyReader reader(response, registry_, request_.id, total_, downloaded_, idle_timeout,
                      co_await boost::asio::this_coro::executor);
    read = co_await reader.fill(filled);
    while (read.end == BodyRead::End::kFull) {
      // The batch read goes to the disk while the next one comes from the network.
      auto both = co_await (append_batch(writer, filled) && reader.fill(filling));
      written = std::move(std::get<0>(both));
      if (!written) break;
      batch_written(filled.size());
      filled.clear();
      std::swap(filled, filling);
      read = std::move(std::get<1>(both));
    }
  }
  if (written) {
    written = co_await append_batch(writer, filled);
    if (written) batch_written(filled.size());
  }
  if (!written) {
    co_return std::unexpected(
        co_await fail_download("Failed to write download chunk: " + written.error()));
  }
  if (read.end == BodyRead::End::kFailed)
    co_return std::unexpected(co_await fail_download(read.error));
  if (read.end == BodyRead::End::kCanceled || registry_.is_cancel_requested(request_.id)) {
    co_return co_await record_terminal_state(std::nullopt);
  }
  co_return co_await complete(writer);
}

awaitable<std::expected<DownloadCatalogEntry, std::string>> Transfer::finish_whole_part() {
  auto file = co_await on_blocking_pool([this] { return OwnedFile::open(part_, O_WRONLY); });
  if (!file) {
    co_return std::unexpected(co_await fail_download("Failed to resume download: " + file.error()));
  }
  downloaded_ = offset_;
  PartWriter writer(std::move(*file), offset_);
  co_return co_await complete(writer);
}

awaitable<std::expected<DownloadCatalogEntry, std::string>> Transfer::complete(PartWriter& writer) {
  auto synced = co_await on_blocking_pool([&writer] { return writer.sync(); });
  if (!synced) {
    co_return std::unexpected(
        co_await fail_download("Failed to sync download file: " + synced.error()));
  }
  auto finished = co_await on_blocking_pool([this] { return finish_download(); });
  if (!finished) co_return std::unexpected(co_await fail_download(std::move(finished.error())));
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
  const CancelWatch watch{download_registry(app), request.id};
  auto probe = co_await probe_download(request.url, network, &watch);
  if (!probe) co_return std::unexpected(std::move(probe.error()));
  if (!probe->supported) {
    co_return std::unexpected(probe->reason.value_or(std::string("Download unsupported")));
  }

  auto prepared = co_await shell::run_blocking(
      app.runtime(), [&app, &request, &probe] { return prepare_transfer(app, request, *probe); });
  if (!prepared) co_return std::unexpected(std::move(prepared.error()));
  Transfer transfer(app, request, *reservation, std::move(*probe), std::move(prepared->output),
                    prepared->offset);
  co_return co_await transfer.run(std::move(network));
}

}  // namespace orvane::downloads

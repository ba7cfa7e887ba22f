/*
 * Runs the two steps of an update: a check that fetches the manifest and keeps the offered package
 * under a numeric handle, and an installation that claims this handle, downloads the package and
 * passes it to install_package. Both fetch through open_https, which judges the address again at
 * each redirect. The map of offers, the handle counter and the flag for a running installation are
 * shared between calls and guarded by one mutex, which is not held while a coroutine waits. Scope
 * guards remove the work folder and clear the flag however an installation ends.
 */
#include "shell/updater/updater.hpp"

#include <fstream>

#include "common/run_blocking.hpp"
#include "common/uuid.hpp"
#include "net/http_client.hpp"
#include "net/redact_url.hpp"
#include "net/redirect.hpp"
#include "shell/updater/package_install.hpp"

namespace orvane::shell::updater {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;

constexpr const char* kUserAgent = "Orvane-Updater/1.0";
constexpr int kRequestsPerDownload = 9;  // the first request and up to eight redirects
// read_all gathers the manifest in memory, so its size is capped, here at 1 MiB.
constexpr std::uint64_t kManifestBodyLimit = 1 << 20;
constexpr std::chrono::seconds kManifestTimeout{30};

// A GET that follows redirects by hand, each hop checked, pinned and HTTPS only.
// The caller keeps the arguments alive until the answer.
asio::awaitable<std::expected<net::HttpResponse, std::string>> open_https(
    const fetch::FetchEnvironment& env, const std::string& first_url,
    const net::HttpRequest& settings) {
  std::string url = first_url;
  // The ninth answer is the last one looked at: if it is a redirect as well, the loop ends and the
  // fetch is refused.
  for (int hop = 0; hop < kRequestsPerDownload; ++hop) {
    // Tested inside the loop, so a redirect from HTTPS to plain HTTP is refused before a request
    // is sent. The comparison is case-sensitive.
    if (!url.starts_with("https://")) {
      co_return std::unexpected("the update URL " + net::redact_url(url) + " is not HTTPS");
    }
    // A redirect can name another host, so the check is repeated for each hop. Its result is
    // passed to send along with the request, which ties the connection to the target that was
    // judged.
    auto target = co_await env.check_target(url);
    if (!target) co_return std::unexpected(std::move(target.error()));
    auto client = net::HttpClient::build({.user_agent = kUserAgent, .tls = env.tls});
    if (!client) co_return std::unexpected("Failed to build HTTP client: " + client.error());
    // The request is moved into send, so each hop starts from a fresh copy of the settings.
    net::HttpRequest request = settings;
    request.url = url;
    auto response = co_await client->send(*target, std::move(request));
    if (!response) {
      co_return std::unexpected("Failed to fetch " + net::redact_url(url) + ": " +
                                response.error().message);
    }
    const unsigned status = response->status();
    if (status >= 300 && status <= 399) {
      auto next = net::resolve_redirect_url(url, response->headers());
      if (!next) co_return std::unexpected(std::move(next.error()));
      if (!*next) co_return std::unexpected("redirect location is missing");
      url = std::move(**next);
      continue;
    }
    if (status < 200 || status > 299) {
      co_return std::unexpected("HTTP " + std::to_string(status) + " from " + net::redact_url(url));
    }
    // The body has not been read yet; the caller takes it from the response, whole or in pieces.
    co_return std::move(*response);
  }
  co_return std::unexpected(std::string("too many redirects"));
}

std::string body_error(const net::HttpError& error) {
  return "the update download failed: " + error.message;
}

std::string download_error(const net::HttpError& error, std::uint64_t limit) {
  if (error.kind == net::HttpError::Kind::kBodyTooLarge) {
    return "the update download failed: the package is larger than " + std::to_string(limit) +
           " bytes";
  }
  return body_error(error);
}

// Removes the work folder with whatever is left in it: the package, a half-unpacked folder, or
// the old program after the swap.
struct WorkFolder {
  fs::path path;
  ~WorkFolder() {
    // With an error_code a file system error does not throw out of the destructor; what could not
    // be removed then stays on disk.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

}  // namespace

Updater::Updater(UpdaterConfig config, fetch::FetchEnvironment env, asio::any_io_executor blocking)
    : config_(std::move(config)), env_(std::move(env)), blocking_(std::move(blocking)) {}

asio::awaitable<std::expected<Json, std::string>> Updater::check(std::string target) {
  net::HttpRequest request;
  request.deadline = net::deadline_after(kManifestTimeout);
  request.body_limit = kManifestBodyLimit;
  auto response = co_await open_https(env_, config_.endpoint, request);
  if (!response) co_return std::unexpected(std::move(response.error()));
  auto body = co_await response->read_all();
  if (!body) co_return std::unexpected(body_error(body.error()));

  auto offered = select_update(*body, target, config_.current_version);
  if (!offered) co_return std::unexpected(std::move(offered.error()));
  if (!*offered) co_return Json(nullptr);
  // Filled before the package is moved into the map, since the move can empty the version string.
  Json handle = {{"version", (*offered)->version},
                 {"currentVersion", common::to_string(config_.current_version)}};
  {
    // The number is taken and the entry stored under one lock, so concurrent checks get different
    // handles. Two checks that find the same update give two handles, such as 1 and 2, each with
    // its own entry.
    std::lock_guard lock(lock_);
    const std::uint64_t rid = next_rid_++;
    offered_.emplace(rid, std::move(**offered));
    handle["rid"] = rid;
  }
  co_return handle;
}

asio::awaitable<std::expected<void, std::string>> Updater::download_and_install(
    std::uint64_t rid, DownloadEvents events) {
  AvailablePackage package;
  std::string refusal;
  {
    // Finding the handle, claiming it and setting installing_ happen under one lock, so two calls
    // cannot both start. A refused call leaves the map as it was: a handle turned down because of
    // a running installation can be used later. A claimed handle is gone even if the download then
    // fails, and a new check is needed.
    std::lock_guard lock(lock_);
    const auto found = offered_.find(rid);
    if (!config_.install_folder.is_absolute()) {
      refusal = "the folder of the running program is unknown";
    } else if (found == offered_.end()) {
      refusal = "no update with the handle " + std::to_string(rid);
    } else if (installing_) {
      refusal = "an update is already being installed";
    } else {
      package = std::move(found->second);
      offered_.erase(found);
      installing_ = true;
    }
  }
  if (!refusal.empty()) co_return std::unexpected(std::move(refusal));
  // Clears the flag on every way out, exceptions included. It is declared before `work` and so
  // destroyed after it: the work folder has been dealt with before another installation can start.
  struct Installing {
    Updater& self;
    ~Installing() {
      std::lock_guard lock(self.lock_);
      self.installing_ = false;
    }
  } installing{*this};

  // Beside the install folder, so that the swap is a rename within one file system.
  const WorkFolder work{
      config_.install_folder.parent_path() /
      ("." + config_.install_folder.filename().string() + ".update-" + common::uuid_v4())};
  std::error_code ec;
  if (!fs::create_directory(work.path, ec) || ec) {
    co_return std::unexpected("cannot create " + work.path.string() + ": " + ec.message());
  }
  fs::permissions(work.path, fs::perms::owner_all, ec);
  const fs::path package_file = work.path / "package.tar.gz";

  // Sets limits on connecting and on silence instead of the overall deadline that the manifest
  // request gets, since a large package may take long while data keeps arriving.
  net::HttpRequest request;
  request.connect_timeout = config_.connect_timeout;
  request.idle_timeout = config_.idle_timeout;
  request.body_limit = config_.package_limit;
  auto response = co_await open_https(env_, package.url, request);
  if (!response) co_return std::unexpected(std::move(response.error()));
  {
    std::ofstream out(package_file, std::ios::binary | std::ios::trunc);
    if (!out) co_return std::unexpected("cannot write the update to " + package_file.string());
    const auto length = response->content_length();
    events({{"event", "Started"},
            {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
    for (;;) {
      auto piece = co_await response->read_some();
      if (!piece) co_return std::unexpected(download_error(piece.error(), config_.package_limit));
      // An empty optional marks the end of the body; a transfer that breaks off comes back as an
      // error above.
      if (!*piece) break;
      out.write((*piece)->data(), static_cast<std::streamsize>((*piece)->size()));
      // Tested after each piece, so a failed write, on a full disk for instance, ends the download
      // instead of fetching the rest.
      if (!out) co_return std::unexpected("cannot write the update to " + package_file.string());
      events({{"event", "Progress"}, {"data", {{"chunkLength", (*piece)->size()}}}});
    }
    // Closing flushes what the stream still buffers, and that can fail too. It has to succeed
    // before install_package opens the file by its path and reads it.
    out.close();
    if (!out) co_return std::unexpected("cannot write the update to " + package_file.string());
  }
  // Sent once the file is complete but before it is verified; whether the installation worked is
  // told by the coroutine's result.
  events({{"event", "Finished"}});

  // The captured references stay valid because this coroutine waits for the call to end. "new"
  // lies inside the work folder, so after the swap it holds the old program, which is removed
  // along with that folder.
  auto install = [this, &package, &package_file, &work]() -> std::expected<void, std::string> {
    return install_package(package_file, package.signature, config_.public_key, work.path / "new",
                           config_.install_folder, config_.unpack_limits);
  };
  // Hashing and unpacking block their thread, so they are run through `blocking_`.
  co_return co_await common::run_blocking(blocking_, install);
}

}  // namespace orvane::shell::updater

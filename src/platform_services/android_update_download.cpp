/*
 * Downloads an Android update package over HTTP, checks it against a given SHA-256 and answers the
 * path of the saved file, or an error text. download_update checks its input and prepares the
 * folder, request_update follows redirects to the final response, and save_update streams the body
 * to a part file that gets its final name only after the digest matches. One permit is held
 * through all of these steps. The resolver and TLS settings come in through
 * UpdateDownloadEnvironment, which download_android_update fills with the program's own.
 */
#include "platform_services/android_update_download.hpp"

#include <chrono>
#include <system_error>

#include "common/utf8_lossy.hpp"
#include "common/uuid.hpp"
#include "fetch/status_reason.hpp"
#include "net/http_client.hpp"
#include "net/redirect.hpp"
#include "net/target_check.hpp"
#include "platform_services/sha256_file.hpp"
#include "platform_services/update_lock.hpp"
#include "platform_services/update_part_file.hpp"
#include "platform_services/update_url_rule.hpp"

namespace orvane::platform_services {
namespace {

namespace asio = boost::asio;
using Answer = std::expected<std::string, std::string>;

// Counts requests, not redirects: the first one and up to eight followed redirects. A ninth answer
// that redirects again ends in "too many redirects".
constexpr int kRequestsPerDownload = 9;
// Each request gets a fresh deadline, so a chain of redirects may take longer than this in total.
constexpr auto kRequestTimeout = std::chrono::seconds(120);
constexpr std::uint16_t kHttpsPort = 443;

std::unexpected<std::string> failure(std::string_view what, std::string_view why) {
  return std::unexpected(std::string(what) + ": " + std::string(why));
}

// Meant for 400 to 599, the range its caller lets through: 404 reads as a client error, 503 as a
// server error.
std::string status_error(unsigned status) {
  const char* kind = status < 500 ? "client error" : "server error";
  return "HTTP status " + std::string(kind) + " (" + fetch::status_with_reason(status) + ")";
}

common::Json progress_payload(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  common::Json payload = common::Json::object();
  payload["bytesDownloaded"] = downloaded;
  // Null tells the page that the server declared no length, so no percentage can be shown.
  payload["bytesTotal"] = total ? common::Json(*total) : common::Json(nullptr);
  return payload;
}

// Follows redirects by hand, each target judged by the update-URL rule, and answers the first
// response that is not a redirect.
asio::awaitable<std::expected<net::HttpResponse, std::string>> request_update(
    const net::HttpClient& client, std::string url, const UpdateDownloadEnvironment& environment) {
  for (int request = 0; request < kRequestsPerDownload; ++request) {
    // Runs again for each hop, because url is replaced by the redirect target below.
    auto checked = validate_update_url(url);
    if (!checked) co_return std::unexpected(std::move(checked.error()));
    const std::string host = checked->hostname();
    auto addresses = co_await environment.resolve(host, kHttpsPort);
    if (!addresses) co_return failure("Failed to download update", addresses.error());
    net::CheckedTarget target;
    target.host = host;
    target.addresses = std::move(*addresses);
    net::HttpRequest message;
    message.url = checked->serialize(true);
    message.deadline = net::deadline_after(kRequestTimeout);
    auto response = co_await client.send(target, std::move(message));
    if (!response) co_return failure("Failed to download update", response.error().message);
    const unsigned status = response->status();
    if (status >= 300 && status <= 399) {
      // Resolved against the address just requested, not the first one, so a relative location
      // follows the latest hop. An error means a target that could not be used; an empty value
      // means that none was given.
      auto next = net::resolve_redirect_url(url, response->headers());
      if (!next) co_return std::unexpected(std::move(next.error()));
      if (!*next) co_return std::unexpected(std::string("redirect location is missing"));
      url = std::move(**next);
      continue;
    }
    if (status >= 400 && status <= 599) {
      co_return failure("Failed to download update", status_error(status));
    }
    // Statuses outside 300 to 599 arrive here with the body still unread; save_update reads it
    // piece by piece.
    co_return std::move(*response);
  }
  co_return std::unexpected(std::string("too many redirects"));
}

// Streams the body into a fresh part file, checks its digest and moves it to its final name.
asio::awaitable<Answer> save_update(shell::App& app, net::HttpResponse& response,
                                    const std::filesystem::path& folder,
                                    const std::string& digest) {
  // Serves only as the total in progress events; whether the body is complete is decided by the
  // digest.
  const auto declared = response.content_length();
  // The random part keeps attempts from sharing a file, and using the final folder keeps the later
  // move within one directory.
  auto part = UpdatePartFile::create(folder / ("orvane-update-" + common::uuid_v4() + ".apk.part"));
  if (!part) co_return failure("Failed to create update file", part.error());
  std::uint64_t downloaded = 0;
  for (;;) {
    auto piece = co_await response.read_some();
    if (!piece) co_return failure("Failed to read update", piece.error().message);
    // An empty value marks the end of the body, unlike the error handled above.
    if (!*piece) break;
    if (auto written = part->write(**piece); !written) {
      co_return failure("Failed to write update", written.error());
    }
    // Counted after the write succeeds, so progress reports only what the part file has accepted.
    downloaded += (*piece)->size();
    // Progress is informative; a page that cannot be told does not stop the download.
    (void)app.emit(kUpdateProgressEvent, progress_payload(downloaded, declared));
  }
  if (auto synced = part->sync(); !synced)
    co_return failure("Failed to flush update file", synced.error());
  // The digest is taken from the file read back by its path, so it covers what was stored rather
  // than what was received. That is why the sync comes first.
  auto actual = sha256_file_hex(part->path());
  if (!actual) {
    co_return failure(actual.error().step == Sha256FileError::Step::kOpen
                          ? "Failed to open update file"
                          : "Failed to read update file",
                      actual.error().message);
  }
  // A plain text comparison, which is why expected_sha256 lower-cases its input. Returning here
  // comes before the commit, so a file that does not match never gets the final name.
  if (*actual != digest) co_return std::unexpected(std::string("Downloaded APK SHA-256 mismatch"));
  const auto final_path = folder / kUpdateFileName;
  if (auto saved = part->commit(final_path); !saved)
    co_return failure("Failed to save update", saved.error());
  co_return common::to_utf8_lossy(final_path.native());
}

// The text with ASCII letters lower-cased, when it is 64 hexadecimal digits; nothing is trimmed.
std::optional<std::string> expected_sha256(const std::string& text) {
  // SHA-256 has 32 bytes, written as two digits each.
  if (text.size() != 64) return std::nullopt;
  std::string digest;
  digest.reserve(64);
  for (char c : text) {
    // Folding case first leaves one range of letters to test: 'F' becomes 'f' and passes, 'G'
    // becomes 'g' and is rejected.
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (!((lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'f'))) return std::nullopt;
    digest.push_back(lower);
  }
  return digest;
}

}  // namespace

// The resolver keeps a reference to the runtime, which must outlive the returned environment.
UpdateDownloadEnvironment program_update_environment(shell::AsyncRuntime& runtime) {
  return {
      .resolve = [&runtime](const std::string& host, std::uint16_t port)
          -> asio::awaitable<std::expected<std::vector<asio::ip::tcp::endpoint>, std::string>> {
        // System name lookup can block, so it runs through run_blocking; host and port are copied
        // into the task for that.
        auto look_up = [host, port] { return net::system_host_resolver()(host, port); };
        auto addresses = co_await shell::run_blocking(runtime, look_up);
        // An empty list is the only sign of a failed lookup here, so it is turned into an error
        // text.
        if (addresses.empty())
          co_return std::unexpected(std::string("the server's name could not be resolved"));
        std::vector<asio::ip::tcp::endpoint> endpoints;
        for (const auto& address : addresses) endpoints.emplace_back(address, port);
        co_return endpoints;
      },
      .tls = nullptr,
  };
}

asio::awaitable<Answer> download_update(shell::App& app, std::string url,
                                        std::optional<std::string> sha256,
                                        UpdateDownloadEnvironment environment) {
  // Held until the coroutine ends, so it covers the file work as well as the requests.
  auto permit = co_await update_lock().acquire();
  // The address and digest are checked before any folder is made or request sent, so bad input
  // leaves nothing on disk.
  if (auto checked = validate_update_url(url); !checked) co_return std::unexpected(checked.error());
  if (!sha256) co_return std::unexpected(std::string("Missing APK SHA-256"));
  const auto digest = expected_sha256(*sha256);
  if (!digest) co_return std::unexpected(std::string("Invalid APK SHA-256"));
  const auto& cache = app.folders().cache;
  if (!cache) co_return failure("Failed to find app cache dir", cache.error());
  const auto folder = *cache / "updates";
  std::error_code created;
  std::filesystem::create_directories(folder, created);
  // A folder that already exists is not an error; the code is set only when it could not be made.
  if (created) co_return failure("Failed to create update dir", created.message());
  net::HttpClientOptions options;
  options.tls = environment.tls;
  auto client = net::HttpClient::build(std::move(options));
  if (!client) co_return failure("Failed to build HTTP client", client.error());
  auto response = co_await request_update(*client, std::move(url), environment);
  if (!response) co_return std::unexpected(std::move(response.error()));
  co_return co_await save_update(app, *response, folder, *digest);
}

// The strings are taken by value because the coroutine can outlive the caller's arguments; app is
// a reference and must last until the download ends.
asio::awaitable<Answer> download_android_update(shell::App& app, std::string url,
                                                std::optional<std::string> sha256) {
  auto environment = program_update_environment(app.runtime());
  co_return co_await download_update(app, std::move(url), std::move(sha256),
                                     std::move(environment));
}

}  // namespace orvane::platform_services

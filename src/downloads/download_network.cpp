/*
 * Ties each download request to a checked target. build_download_client checks a URL and puts the
 * addresses it got into a client, whose send then makes the request. On a redirect,
 * redirect_location yields the next URL, and the caller builds a new client for it.
 */
#include "downloads/download_network.hpp"

#include "net/redirect.hpp"

namespace orvane::downloads {

using boost::asio::awaitable;

DownloadNetwork program_download_network(shell::AsyncRuntime& runtime) {
  DownloadNetwork network;
  // The lambda keeps a copy of the executor, not a reference to the runtime.
  network.check_target = [blocking = runtime.blocking_executor()](const std::string& url) {
    return net::check_target_host(url, false, blocking);
  };
  return network;
}

// The URL is taken by value because check_target receives a reference, which has to stay valid
// while this coroutine is suspended.
awaitable<std::expected<void, std::string>> check_download_url(std::string url,
                                                               DownloadNetwork network) {
  auto checked = co_await network.check_target(url);
  if (!checked) co_return std::unexpected(std::string(kDownloadUrlNotAllowed));
  co_return std::expected<void, std::string>();
}

awaitable<std::expected<net::HttpResponse, net::HttpError>> DownloadClient::send(
    boost::beast::http::verb method, std::string url, std::optional<std::string> range,
    std::optional<std::string> if_range) const {
  net::HttpRequest request;
  request.method = method;
  request.url = std::move(url);
  if (range) request.headers.emplace_back("Range", std::move(*range));
  // If-Range has no meaning without Range, so a validator alone is dropped. Moving the string out
  // above leaves the optional engaged, so this test still sees the range.
  if (range && if_range) request.headers.emplace_back("If-Range", std::move(*if_range));
  // The deadline is counted from each call to send, not from the building of the client.
  request.deadline = net::deadline_after(timeout_);
  request.connect_timeout = connect_timeout_;
  co_return co_await client_.send(target_, std::move(request));
}

awaitable<std::expected<DownloadClient, std::string>> build_download_client(
    std::string url, std::chrono::milliseconds timeout, DownloadNetwork network) {
  auto checked = co_await network.check_target(url);
  if (!checked) co_return std::unexpected(std::string(kDownloadUrlNotAllowed));
  net::HttpClientOptions options;
  options.user_agent = std::string(kDownloadUserAgent);
  options.tls = network.tls;
  auto client = net::HttpClient::build(std::move(options));
  if (!client) co_return std::unexpected("Failed to build HTTP client: " + client.error());
  DownloadClient built(std::move(*client), std::move(*checked), timeout, network.idle_timeout);
  co_return built;
}

awaitable<std::expected<std::string, std::string>> redirect_location(
    boost::beast::http::fields headers, std::string current_url, DownloadNetwork network) {
  auto next = net::resolve_redirect_url(current_url, headers);
  if (!next) co_return std::unexpected(std::move(next.error()));
  // Two layers: the outer one carries a resolver error, the inner one is empty when there is no
  // location to follow.
  if (!*next) co_return std::unexpected(std::string("redirect location is missing"));
  std::string location = std::move(**next);
  // The addresses found here are discarded; build_download_client checks the URL again to obtain
  // those it connects to.
  auto allowed = co_await check_download_url(location, network);
  if (!allowed) co_return std::unexpected(std::move(allowed.error()));
  co_return location;
}

}  // namespace orvane::downloads

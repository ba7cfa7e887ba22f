/*
 * Connects the fetch to the running app: the command packs its arguments into `FetchUrlArgs` and
 * runs `fetch_url` with an environment made for that call.
 */
#include "fetch/fetch_url_command.hpp"

namespace orvane::fetch {

FetchEnvironment program_fetch_environment(shell::AsyncRuntime& runtime) {
  return {
      .check_target =
          [blocking = runtime.blocking_executor()](const std::string& url) {
            return net::check_target_host(url, true, blocking);
          },
      .tls = nullptr,
  };
}

boost::asio::awaitable<std::expected<std::string, std::string>> fetch_url_command(
    shell::App& app, std::string url, std::optional<FetchHeaders> headers,
    std::optional<std::uint64_t> timeout_ms, std::optional<std::string> method,
    std::optional<std::string> body) {
  FetchUrlArgs args{std::move(url), std::move(headers), timeout_ms, std::move(method),
                    std::move(body)};
  co_return co_await fetch_url(std::move(args), program_fetch_environment(app.runtime()));
}

}  // namespace orvane::fetch

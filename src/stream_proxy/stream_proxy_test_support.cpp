#include "stream_proxy/stream_proxy_test_support.hpp"

#include "net/testing/stand_in_network.hpp"
#include "stream_proxy/stream_proxy_commands.hpp"

namespace orvane::stream_proxy::testing {

namespace {

namespace asio = boost::asio;
using asio::ip::address;
using asio::ip::make_address;

shell::AppFolders no_folders() {
  return {std::unexpected("no folders in tests"), std::unexpected("no folders in tests"),
          std::unexpected("no folders in tests")};
}

}  // namespace

TargetChecker loopback_target_checker() {
  return [](std::string url, asio::any_io_executor blocking) {
    return net::testing::check_through_stand_ins(std::move(url), true, std::move(blocking));
  };
}

ProxyApp::ProxyApp(std::size_t async_threads, std::size_t transfer_threads)
    : app_(std::make_unique<shell::App>(
          no_folders(), shell::AsyncRuntime::Threads{
                            .async = async_threads, .blocking = 2, .transfer = transfer_threads})) {
  app_->manage<StreamProxyState>(StreamProxyEnvironment{
      .check_target = loopback_target_checker(),
      .tls = nullptr,
      .now = [offset = offset_] { return Clock::now() + Clock::duration(offset->load()); },
  });
  // The handler captures this, so the fixture must stay at one address while the app can emit.
  app_->set_event_emitter([this](std::string_view name,
                                 const common::Json& payload) -> std::expected<void, std::string> {
    std::lock_guard lock(events_lock_);
    events_.push_back({std::string(name), payload.at("id").get<std::string>()});
    return {};
  });
}

std::vector<RecordedEvent> ProxyApp::events() const {
  // Same lock as the emitter; the caller gets a snapshot that later events don't alter.
  std::lock_guard lock(events_lock_);
  return events_;
}

std::expected<std::string, std::string> ProxyApp::prepare(std::string url, std::string filename) {
  auto prepared = run(prepare_stream_proxy(*app_, std::move(url), std::move(filename)));
  if (!prepared) return std::unexpected(prepared.error());
  return prepared->url;
}

ParsedUrl split_local_url(const std::string& url) {
  constexpr std::string_view kScheme = "http://";
  const auto rest = url.substr(kScheme.size());
  const auto slash = rest.find('/');
  const auto authority = rest.substr(0, slash);
  const auto colon = authority.rfind(':');
  return {
      asio::ip::tcp::endpoint(make_address(authority.substr(0, colon)),
                              static_cast<std::uint16_t>(std::stoi(authority.substr(colon + 1)))),
      rest.substr(slash)};
}

}  // namespace orvane::stream_proxy::testing

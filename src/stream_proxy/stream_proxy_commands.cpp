#include "stream_proxy/stream_proxy_commands.hpp"

#include "common/uuid.hpp"
#include "net/target_check.hpp"
#include "stream_proxy/stream_file_name.hpp"
#include "stream_proxy/stream_proxy_server.hpp"
#include "stream_proxy/stream_proxy_state.hpp"

namespace orvane::stream_proxy {

namespace {

std::unexpected<std::string> failure(std::string_view text) {
  return std::unexpected(std::string(text));
}

}  // namespace

void to_json(common::Json& json, const PreparedStreamProxy& prepared) {
  json = common::Json::object();
  json["id"] = prepared.id;
  json["url"] = prepared.url;
}

boost::asio::awaitable<std::expected<PreparedStreamProxy, std::string>> prepare_stream_proxy(
    shell::App& app, std::string url, std::string filename) {
  if (auto checked = net::validate_proxy_target(url, true); !checked) {
    co_return std::unexpected(std::move(checked.error()));
  }
  auto& state = app.state<StreamProxyState>();
  auto addr = stream_proxy_address(app);
  if (!addr) co_return std::unexpected(std::move(addr.error()));

  PreparedStreamProxy prepared{common::uuid_v4(), {}};
  std::string file_name = stream_file_name(filename);
  prepared.url = "http://" + *addr + "/stream/" + prepared.id + "/" + file_name;
  {
    auto sessions = state.sessions.lock();
    if (!sessions) co_return failure(kStateLockPoisoned);
    const auto now = state.now();
    purge_idle_sessions(**sessions, now);
    (*sessions)->insert_or_assign(prepared.id,
                                  StreamProxySession{std::move(url), std::move(file_name), now});
  }
  co_return prepared;
}

boost::asio::awaitable<std::expected<void, std::string>> release_stream_proxy(shell::App& app,
                                                                              std::string id) {
  auto sessions = app.state<StreamProxyState>().sessions.lock();
  if (!sessions) co_return failure(kStateLockPoisoned);
  (*sessions)->erase(id);
  co_return std::expected<void, std::string>{};
}

}  // namespace orvane::stream_proxy

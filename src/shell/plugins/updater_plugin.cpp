/*
 * Runs the update check and the installation as coroutines on the application's async run time, so
 * the handler returns at once and the reply follows when the task ends. Arguments are checked
 * before a task is spawned, and errors in them are answered directly. Download events travel apart
 * from the reply, as application events under the channel name the page chose. The application is
 * held by reference and must outlive the tasks, while the updater is shared with them.
 */
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "shell/plugins/plugins.hpp"

namespace orvane::shell {
namespace {

namespace asio = boost::asio;
using updater::Updater;

// Takes its parameters by value, because the coroutine goes on after the handler that spawned it
// has returned.
asio::awaitable<void> run_check(std::shared_ptr<Updater> updater, std::string target,
                                Resolver resolver) {
  answer(resolver, co_await updater->check(std::move(target)));
}

asio::awaitable<void> run_install(App& app, std::shared_ptr<Updater> updater, std::uint64_t rid,
                                  std::string channel, Resolver resolver) {
  // The page's own listeners of its channel are the only receivers; a failed delivery changes
  // nothing about the installation.
  const updater::DownloadEvents events = [&app, channel](const Json& event) {
    (void)app.emit(channel, event);
  };
  // The callback lives in this coroutine's frame, so it lasts until the awaited installation has
  // ended.
  auto installed = co_await updater->download_and_install(rid, events);
  if (installed) {
    resolver.resolve(Json(nullptr));
  } else {
    resolver.reject(Json(std::move(installed.error())));
  }
}

}  // namespace

PluginHandler make_updater_plugin(App& app, std::shared_ptr<Updater> updater, std::string target) {
  return [&app, updater = std::move(updater), target = std::move(target)](PluginCall call,
                                                                          Resolver resolver) {
    const auto executor = app.runtime().executor();
    if (call.command == "check") {
      auto asked = plugin_arg<std::optional<std::string>>(call, "target");
      if (!asked) return answer(resolver, std::unexpected(asked.error()));
      // A target named by the page wins over the one given at registration. The updater is copied,
      // not moved, as the handler serves further calls.
      asio::co_spawn(executor, run_check(updater, asked->value_or(target), std::move(resolver)),
                     asio::detached);
      return;
    }
    if (call.command == "download_and_install") {
      auto channel = plugin_arg<std::string>(call, "onEvent");
      if (!channel) return answer(resolver, std::unexpected(channel.error()));
      auto rid = plugin_arg<std::uint64_t>(call, "rid");
      if (!rid) return answer(resolver, std::unexpected(rid.error()));
      // Only a channel of this plug-in, so that its events never pass for another's.
      if (!channel->starts_with(kUpdaterChannelPrefix)) {
        return answer(resolver, std::unexpected("onEvent must name an updater channel"));
      }
      asio::co_spawn(executor,
                     run_install(app, updater, *rid, std::move(*channel), std::move(resolver)),
                     asio::detached);
      return;
    }
    answer(resolver, std::unexpected(not_supported("updater", call.command)));
  };
}

}  // namespace orvane::shell

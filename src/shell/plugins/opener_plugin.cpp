/*
 * Answers the page's requests to open a URL, open a path or reveal files, each in three stages:
 * take the arguments from the call, check them against a permission scope, and hand them to the
 * desktop launcher. Opening is checked against the scope that came with the call, while revealing
 * looks up the caller's open_path grants anew. The handler shares ownership of its Opener, but the
 * Opener holds the launcher by reference only, so the launcher must outlive every copy of the
 * handler.
 */
#include "shell/opener_scope.hpp"
#include "shell/plugins/plugins.hpp"

namespace orvane::shell {
namespace {

class Opener {
 public:
  Opener(platform::DesktopLauncher& launcher, std::filesystem::path app_data_folder,
         std::function<const PermissionAuthority&()> authority)
      : launcher_(launcher),
        app_data_(std::move(app_data_folder)),
        authority_(std::move(authority)) {}

  std::expected<Json, std::string> handle(const PluginCall& call) {
    if (call.command == "open_url") return open_url(call);
    if (call.command == "open_path") return open_path(call);
    if (call.command == "reveal_item_in_dir") return reveal(call);
    return std::unexpected(not_supported("opener", call.command));
  }

 private:
  std::expected<Json, std::string> open_url(const PluginCall& call) {
    auto url = plugin_arg<std::string>(call, "url");
    if (!url) return std::unexpected(url.error());
    // The outer layer tells whether the argument could be read, the inner one whether a program
    // was named, hence the double dereference below.
    auto with = plugin_arg<std::optional<std::string>>(call, "with");
    if (!with) return std::unexpected(with.error());
    if (!opener_url_admitted(call.scope, *url, *with)) {
      return std::unexpected("Not allowed to open url " + *url);
    }
    auto opened = *with ? launcher_.open_with(**with, *url) : launcher_.open_uri(*url);
    if (!opened) return std::unexpected(opened.error());
    return Json(nullptr);
  }

  std::expected<Json, std::string> open_path(const PluginCall& call) {
    auto path = plugin_arg<std::string>(call, "path");
    if (!path) return std::unexpected(path.error());
    auto with = plugin_arg<std::optional<std::string>>(call, "with");
    if (!with) return std::unexpected(with.error());
    // The launcher gets the path that the check returned, not the page's text, so what is opened
    // is what was admitted.
    auto file = opener_path_admitted(call.scope, *path, *with, app_data_);
    if (!file) return std::unexpected(file.error());
    auto opened = *with ? launcher_.open_with(**with, file->string()) : launcher_.open_path(*file);
    if (!opened) return std::unexpected(opened.error());
    return Json(nullptr);
  }

  // Revealing carries no scope of its own: it shows only what the caller could open, so each path
  // must be covered by the caller's open_path grants for the default handler.
  std::expected<Json, std::string> reveal(const PluginCall& call) {
    auto paths = plugin_arg<std::vector<std::string>>(call, "paths");
    if (!paths) return std::unexpected(paths.error());
    const auto open_scope = check_command(authority_(), "plugin:opener|open_path",
                                          Caller{call.window_label, call.window_label, true});
    if (!open_scope) return std::unexpected("Not allowed to reveal paths");
    std::vector<std::filesystem::path> files;
    // All paths are checked before the launcher is called, so one refused path fails the whole
    // request and nothing is revealed.
    for (const auto& path : *paths) {
      auto file = opener_path_admitted(*open_scope, path, std::nullopt, app_data_);
      if (!file) return std::unexpected(file.error());
      files.push_back(std::move(*file));
    }
    // An empty list passes the loop without a check, so it is refused here.
    if (files.empty()) return std::unexpected(std::string("no paths to reveal"));
    auto revealed = launcher_.reveal(files);
    if (!revealed) return std::unexpected(revealed.error());
    return Json(nullptr);
  }

  platform::DesktopLauncher& launcher_;
  std::filesystem::path app_data_;
  // A function rather than a reference, since run() registers the plug-in before the context that
  // holds the authority exists.
  std::function<const PermissionAuthority&()> authority_;
};

}  // namespace

PluginHandler make_opener_plugin(platform::DesktopLauncher& launcher,
                                 std::filesystem::path app_data_folder,
                                 std::function<const PermissionAuthority&()> authority) {
  auto opener =
      std::make_shared<Opener>(launcher, std::move(app_data_folder), std::move(authority));
  return [opener](PluginCall call, Resolver resolver) { answer(resolver, opener->handle(call)); };
}

}  // namespace orvane::shell

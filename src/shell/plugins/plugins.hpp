#pragma once

// The plug-ins the shell registers: each is one handler for the commands of its name.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/desktop_launcher.hpp"
#include "platform/web_host.hpp"
#include "shell_base/app.hpp"
#include "shell/permission_authority.hpp"
#include "shell/plugin.hpp"
#include "shell/updater/updater.hpp"

namespace orvane::shell {

struct PackageIdentity {
  std::string name;
  std::string version;
  std::string identifier;
};

// "opener": open_url, open_path, reveal_item_in_dir within the call's scope. Paths are matched
// with "$APPDATA" standing for `app_data_folder`; `authority` is read at each reveal.
PluginHandler make_opener_plugin(platform::DesktopLauncher& launcher,
                                 std::filesystem::path app_data_folder,
                                 std::function<const PermissionAuthority&()> authority);

// "process": exit and restart.
struct ProcessControl {
  std::function<void(int exit_code)> exit;
  std::function<std::expected<void, std::string>()> restart;
};
PluginHandler make_process_plugin(ProcessControl control);

// "auth-session": in-app authentication sessions do not exist on this platform.
PluginHandler make_auth_session_plugin();

// "updater": check (for `target` when the call names none) and download_and_install, whose events
// go to the page's channel: an event name that starts with kUpdaterChannelPrefix. Registered by
// the setup step; the tasks run on the app's async run time.
inline constexpr std::string_view kUpdaterChannelPrefix = "updater://download/";
PluginHandler make_updater_plugin(App& app, std::shared_ptr<updater::Updater> updater,
                                  std::string target);

// The shell's own plug-ins "app", "event", "window" and "webview" over the window host; the other
// core groups ("image", "menu", "path", "resources", "tray") answer that they are not supported.
void add_core_plugins(PluginRegistry& registry, platform::WebHost& host, PackageIdentity package);

}  // namespace orvane::shell

#pragma once

#include <expected>
#include <string>

#include "platform/web_host.hpp"
#include "shell_base/app.hpp"
#include "shell/app_context.hpp"
#include "shell/plugin.hpp"

namespace orvane::shell {

// The setup step, once, on the main loop when it is ready: the main window's destruction stops
// the live worker, and the updater plug-in joins with the context's updater configuration and
// this build's update target.
std::expected<void, std::string> setup_app(platform::WebHost& host, PluginRegistry& plugins,
                                           App& app, const AppContext& context);

}  // namespace orvane::shell

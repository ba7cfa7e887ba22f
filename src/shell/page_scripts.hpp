#pragma once

// The scripts the shell runs in every page at document start, before the page's own scripts.
// Their sources live in webui/native/scripts and are compiled into the program.

#include <array>
#include <string_view>

namespace orvane::shell {

// Defines window.__ORVANE_INTERNALS__ (invoke, listen, unlisten) and window.isOrvane.
std::string_view ipc_bridge_script();

// The four plug-in API scripts: the global API object window.__ORVANE__, then its "opener",
// "process" and "updater" members.
std::array<std::string_view, 4> plugin_api_scripts();

// The opener's link-click script: new-window and modified clicks on web, mail and phone links go
// to the desktop's default handler.
std::string_view link_click_script();

}  // namespace orvane::shell

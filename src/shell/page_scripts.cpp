/*
 * Hands out the scripts from the included data as views.
 */
#include "shell/page_scripts.hpp"

#include "page_scripts_data.inc"

namespace orvane::shell {

std::string_view ipc_bridge_script() { return page_scripts_data::kIpcBridge; }

// The core script comes first because the other three add members to the object it defines.
std::array<std::string_view, 4> plugin_api_scripts() {
  return {page_scripts_data::kApiCore, page_scripts_data::kApiOpener,
          page_scripts_data::kApiProcess, page_scripts_data::kApiUpdater};
}

std::string_view link_click_script() { return page_scripts_data::kLinkClick; }

}  // namespace orvane::shell

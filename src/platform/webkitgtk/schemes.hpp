#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/web_host.hpp"

namespace orvane::platform::webkitgtk {

// Finds the labels of the window and web view that a request came from; empty when unknown.
using ViewLabels = std::function<std::pair<std::string, std::string>(WebKitWebView*)>;

// What the three scheme handlers read; owned by the host, which outlives every request.
struct SchemeContext {
  WebHostHandlers handlers;
  std::filesystem::path downloads_folder;
  ViewLabels view_labels;
};

// Registers orvane:// (pages), ipc:// (commands) and asset:// (downloaded files) on the context.
void register_schemes(WebKitWebContext* web_context, SchemeContext& context);

}  // namespace orvane::platform::webkitgtk

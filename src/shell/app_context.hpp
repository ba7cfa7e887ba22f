#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/semantic_version.hpp"
#include "shell/embedded_asset_table.hpp"
#include "shell/permission_authority.hpp"
#include "shell/window_icon.hpp"

namespace orvane::shell {

struct Identity {
  std::string product_name;
  std::string version;
  // Names the application's folders ("$APPDATA" is the data folder of this identifier).
  std::string identifier;
};

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  bool operator==(const Rgba&) const = default;
};

// One window that the shell creates. Sizes are logical pixels. The fields after the first block
// are the values the program runs with though it does not choose them.
struct WindowConfig {
  std::string label;
  std::string url;  // an asset key of the embedded front end, without the leading "/"
  std::string title;
  double width = 0;
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  Rgba background_color;

  bool create = true;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
  bool allow_link_preview = true;
  bool general_autofill_enabled = true;
  std::optional<std::string> user_agent;
};

// One directive of the content security policy and its sources, in order.
struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
  bool operator==(const CspDirective&) const = default;
};
using CspDirectives = std::vector<CspDirective>;

struct AssetProtocolScope {
  std::vector<std::string> allow;  // glob patterns; "$APPDATA" is the application data folder
  std::vector<std::string> deny;
  std::optional<bool> require_literal_leading_dot;
};

struct SecurityConfig {
  // The configured directives; the page policy adds "script-src" and "style-src" per page.
  CspDirectives csp;
  AssetProtocolScope asset_protocol_scope;
  bool add_hashes_and_nonces = true;
  bool freeze_prototype = false;
};

struct DevServer {
  std::string host;
  std::uint16_t port = 0;
};

struct BuildConfig {
  std::string frontend_dist;  // relative to the native project
  DevServer dev_server;       // used only by development builds
};

struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool with_global_api = true;
  BuildConfig build;
  std::vector<std::string> bundle_icons;
  // Keyed by plug-in name; holds exactly "updater".
  nlohmann::json plugins;
};

struct PackageInfo {
  std::string name;
  common::SemanticVersion version;
  std::string description;
  std::string module_name;
  std::string authors;
};

// Everything the shell is given at start. Built once, read-only afterwards and shared by every
// thread.
struct AppContext {
  AppConfig config;
  EmbeddedAssetTable assets;
  PackageInfo package_info;
  // Which plug-in commands the program's pages may call.
  PermissionAuthority permission_authority;
  WindowIcon default_window_icon;
  // Run in every page before its own scripts: the global API object, then the opener, process
  // and updater members.
  std::array<std::string_view, 4> plugin_api_scripts;
};

// Assembles the context from the built-in values. Every input is fixed at build time, so a
// failure here is a malformed built-in value, a programming fault: it throws std::logic_error,
// and the caller ends the program (exit code 101) instead of starting with a broken context.
AppContext build_app_context(EmbeddedAssetTable assets);

}  // namespace orvane::shell

/*
 * Builds the shell's start-up context from built-in values; only the asset table comes from the
 * caller. The development server address, the version and the icon size are checked on the way,
 * and the first bad one throws through malformed(), so a partly filled context is never returned.
 */
#include "shell/app_context.hpp"

#include <charconv>
#include <orvane/version.hpp>
#include <stdexcept>
#include <utility>

#include "shell/default_window_icon.hpp"
#include "shell/page_scripts.hpp"
#include "shell/shell_origins.hpp"
#include "shell/update_signing_key.hpp"

namespace orvane::shell {

namespace {

constexpr std::string_view kProductName = "Orvane TV";
constexpr std::string_view kIdentifier = "com.orvane.app";
constexpr std::string_view kDevServerUrl = "http://localhost:1420";
constexpr std::string_view kUpdateEndpoint = kUpdateManifestUrl;

// A built-in value that does not parse is a fault of this build, not a condition to handle.
[[noreturn]] void malformed(const std::string& what) {
  throw std::logic_error("malformed built-in value: " + what);
}

DevServer parse_dev_server(std::string_view url) {
  constexpr std::string_view kPrefix = "http://";
  const std::size_t colon = url.rfind(':');
  if (!url.starts_with(kPrefix) || colon <= kPrefix.size()) malformed(std::string(url));
  DevServer server{std::string(url.substr(kPrefix.size(), colon - kPrefix.size())), 0};
  const auto port = url.substr(colon + 1);
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), server.port);
  // from_chars reports a number above 65535 as an error, and comparing the end pointer refuses
  // trailing characters such as the slash in "1420/".
  if (error != std::errc{} || end != port.data() + port.size() || server.port == 0) {
    malformed(std::string(url));
  }
  return server;
}

WindowConfig main_window() {
  // Fields not set here keep the defaults of WindowConfig, so the window is resizable and has no
  // maximum size or fixed position.
  WindowConfig window;
  window.label = "main";
  window.url = "index.html";
  window.title = kProductName;
  window.width = 1400;
  window.height = 900;
  window.min_width = 800;
  window.min_height = 600;
  window.background_color = {10, 14, 26, 255};
  return window;
}

// The directives the program configures; "script-src" and "style-src" come per page.
CspDirectives configured_directives() {
  const std::string ipc(kIpcOrigin);
  const std::string asset(kAssetOrigin);
  // The single quotes around 'self' belong to the value: without them a browser reads the word as
  // a host name.
  return {
      {"connect-src", {"'self'", "ipc:", ipc, "http:", "https:"}},
      {"img-src", {"'self'", "asset:", asset, "data:", "blob:", "http:", "https:"}},
      {"media-src", {"'self'", "asset:", asset, "blob:", "http:", "https:"}},
  };
}

nlohmann::json plugin_config() {
  // A braced list made only of pairs that start with a text becomes a JSON object; json::array
  // states outright that the single endpoint is a list.
  nlohmann::json updater = {
      {"endpoints", nlohmann::json::array({kUpdateEndpoint})},
      {"pubkey", kUpdateSigningPublicKey},
      {"windows", {{"installMode", "passive"}}},
  };
  return {{"updater", std::move(updater)}};
}

}  // namespace

AppContext build_app_context(EmbeddedAssetTable assets) {
  AppConfig config;
  config.identity = {std::string(kProductName), kVersion, std::string(kIdentifier)};
  config.windows.push_back(main_window());
  config.security.csp = configured_directives();
  config.security.asset_protocol_scope.allow = {"$APPDATA/downloads/**/*"};
  config.build = {"../dist", parse_dev_server(kDevServerUrl)};
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.plugins = plugin_config();

  // The identity keeps the version as text, while the package holds the parsed form, so a
  // malformed version stops here.
  auto version = common::parse_semantic_version(kVersion);
  if (!version) malformed(version.error());
  PackageInfo package{std::string(kProductName), std::move(*version), std::string(kProductName),
                      "orvane", "Orvane TV developers"};

  const WindowIcon icon = default_window_icon();
  // Four bytes for each pixel make 32 * 32 * 4 = 4096 bytes. A buffer of another size would not
  // match the stated width and height.
  if (icon.width != 32 || icon.height != 32 || icon.rgba.size() != 32 * 32 * 4) {
    malformed("default window icon");
  }
  // The config, assets and package are moved from here, so anything that reads or changes them
  // must come before this line.
  return AppContext{std::move(config),         std::move(assets), std::move(package),
                    build_permission_authority(), icon,             plugin_api_scripts()};
}

}  // namespace orvane::shell

/*
 * Checks the context that build_app_context produces from the front end embedded in this build:
 * identity, window, policy, build settings, icon and updater settings. Nearly every expected value
 * is a literal, so a deliberate change to the product's configuration has to be repeated here. Two
 * tests go further and compare parts with each other: the updater's endpoint must occur in an
 * embedded script, and the signing key must decode to a well-formed minisign public key file.
 */
#include "shell/app_context.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "common/minisign_base64.hpp"
#include "common/minisign_public_key.hpp"
#include "shell/embedded_front_end.hpp"
#include "shell/update_signing_key.hpp"

namespace orvane::shell {
namespace {

// GoogleTest creates a new fixture object for each TEST_F, so each test builds its own context and
// none can depend on what another did.
class AppContextTest : public testing::Test {
 protected:
  const AppContext context_ = build_app_context(embedded_front_end());
};

TEST_F(AppContextTest, IdentityAndPackageInformation) {
  const auto& identity = context_.config.identity;
  EXPECT_EQ(identity.product_name, "Orvane TV");
  EXPECT_EQ(identity.version, "0.18.1");
  EXPECT_EQ(identity.identifier, "com.orvane.app");
  const auto& package = context_.package_info;
  EXPECT_EQ(package.name, "Orvane TV");
  // The parsed form of the "0.18.1" checked above; both text parts stay empty because nothing
  // follows the three numbers.
  EXPECT_EQ(package.version, (common::SemanticVersion{0, 18, 1, "", ""}));
  EXPECT_EQ(package.description, "Orvane TV");
  EXPECT_EQ(package.module_name, "orvane");
}

TEST_F(AppContextTest, OneMainWindow) {
  // Has to be an ASSERT, since the next line indexes the list and would read past the end of an
  // empty one.
  ASSERT_EQ(context_.config.windows.size(), 1u);
  const WindowConfig& window = context_.config.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  // The configured url has no leading "/", while the asset table's keys do, so "index.html" is
  // looked up as "/index.html".
  EXPECT_TRUE(context_.assets.contains("/" + window.url));
  EXPECT_EQ(window.title, "Orvane TV");
  EXPECT_EQ(window.width, 1400);
  EXPECT_EQ(window.height, 900);
  EXPECT_EQ(window.min_width, 800);
  EXPECT_EQ(window.min_height, 600);
  EXPECT_EQ(window.background_color, (Rgba{10, 14, 26, 255}));
  EXPECT_FALSE(window.max_width || window.max_height);
  EXPECT_TRUE(window.create && window.resizable && window.maximizable && window.minimizable &&
              window.closable && window.decorations && window.drag_drop_enabled);
  EXPECT_FALSE(window.fullscreen || window.maximized || window.transparent ||
               window.zoom_hotkeys_enabled || window.center);
}

TEST_F(AppContextTest, ConfiguredPolicyDirectivesAndAssetScope) {
  const auto& security = context_.config.security;
  // No "script-src" or "style-src" is configured; a served page gets those when its own policy is
  // made.
  EXPECT_EQ(
      security.csp,
      (CspDirectives{
          {"connect-src", {"'self'", "ipc:", "ipc://localhost", "http:", "https:"}},
          {"img-src",
           {"'self'", "asset:", "asset://localhost", "data:", "blob:", "http:", "https:"}},
          {"media-src", {"'self'", "asset:", "asset://localhost", "blob:", "http:", "https:"}},
      }));
  EXPECT_EQ(security.asset_protocol_scope.allow,
            (std::vector<std::string>{"$APPDATA/downloads/**/*"}));
  EXPECT_TRUE(security.asset_protocol_scope.deny.empty());
  // Unset is a third state, distinct from an explicit false.
  EXPECT_FALSE(security.asset_protocol_scope.require_literal_leading_dot.has_value());
}

TEST_F(AppContextTest, BuildSettingsAndBundleIcons) {
  EXPECT_EQ(context_.config.build.frontend_dist, "../dist");
  EXPECT_EQ(context_.config.build.dev_server.host, "localhost");
  EXPECT_EQ(context_.config.build.dev_server.port, 1420);
  EXPECT_TRUE(context_.config.with_global_api);
  EXPECT_EQ(
      context_.config.bundle_icons,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));
}

TEST_F(AppContextTest, DefaultWindowIconIsTheDecoded32PixelImage) {
  const WindowIcon& icon = context_.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 x 32 pixels at 4 bytes each make 4096. Alpha is the last byte of a pixel, so index 3 is the
  // alpha of the first one. The size must hold before the buffer is indexed.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // The corners of the rounded tile are transparent; its middle is opaque.
  EXPECT_EQ(icon.rgba[3], 0);
  // Row 16, column 16 is pixel 528, whose alpha lies at 528 * 4 + 3 = 2115.
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

TEST_F(AppContextTest, UpdaterConfiguration) {
  const nlohmann::json& plugins = context_.config.plugins;
  ASSERT_EQ(plugins.size(), 1u);
  // In nlohmann::json a braced list of string-led pairs becomes an object, while the single string
  // inside "endpoints" becomes an array of one element.
  EXPECT_EQ(plugins.at("updater"),
            (nlohmann::json{
                {"endpoints", {"https://orvane.tv/downloads/orvane/latest/update.json"}},
                {"pubkey", kUpdateSigningPublicKey},
                {"windows", {{"installMode", "passive"}}},
            }));
}

// The page's update check and the native updater read one document, whatever origin the build
// gave the backend.
TEST_F(AppContextTest, TheEmbeddedFrontEndFetchesTheUpdatersManifest) {
  const std::string endpoint = context_.config.plugins.at("updater").at("endpoints").at(0);
  std::vector<std::string_view> naming;
  for (const auto& asset : context_.assets.assets()) {
    // The key comes from the table being searched, so get() has a value to dereference.
    if (asset.key.ends_with(".js") && context_.assets.get(asset.key)->contains(endpoint)) {
      naming.push_back(asset.key);
    }
  }
  EXPECT_FALSE(naming.empty()) << endpoint;
}

TEST(UpdateSigningPublicKey, IsTheBase64OfAMinisignPublicKeyFile) {
  // 152 base64 characters are 38 groups of four, and 38 * 3 = 114 bytes, which leaves no room for
  // padding.
  ASSERT_EQ(kUpdateSigningPublicKey.size(), 152u);
  const auto decoded = minisign::decode_base64(kUpdateSigningPublicKey);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->size(), 114u);
  const std::string file(decoded->begin(), decoded->end());
  // Two lines, each ended by a newline: the comment naming the key id, then the key line.
  std::smatch lines;
  // regex_match must consume the whole text, so a missing final newline or a third line fails. The
  // matches point into the file string, which therefore has to be a named variable that outlives
  // them.
  ASSERT_TRUE(std::regex_match(file, lines,
                               std::regex("untrusted comment: [^\n]* ([0-9A-F]{16})\n"
                                          "([A-Za-z0-9+/]{56})\n")))
      << file;
  const auto key_line = minisign::find_key_line(file);
  ASSERT_TRUE(key_line.has_value());
  EXPECT_EQ(*key_line, lines[2].str());
  const auto key = minisign::parse_public_key(*key_line);
  ASSERT_TRUE(key.has_value());
  // The id inside the key must equal the one written in the comment line, which catches a comment
  // pasted over a different key.
  EXPECT_EQ(minisign::key_id_hex(key->key_id), lines[1].str());
}

}  // namespace
}  // namespace orvane::shell

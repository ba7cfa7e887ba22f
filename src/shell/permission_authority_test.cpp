#include "shell/permission_authority.hpp"

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

const PermissionAuthority& authority() {
  static const PermissionAuthority built = build_permission_authority();
  return built;
}

TEST(PermissionAuthorityTest, HoldsTheCatalogueAndTheResolvedCapability) {
  const auto& a = authority();
  EXPECT_EQ(a.groups.size(), 14u);
  std::size_t permissions = 0;
  for (const auto& [id, group] : a.groups) {
    permissions += group.permissions.size();
    ASSERT_TRUE(group.default_set) << id;
    EXPECT_EQ(group.default_set->identifier, "default");
    EXPECT_TRUE(group.sets.empty());
  }
  EXPECT_EQ(permissions, 347u);
  EXPECT_EQ(a.groups.at("core:window").permissions.at("deny-set-simple-fullscreen").commands_deny,
            std::vector<std::string>{"set_simple_fullscreen"});
  EXPECT_EQ(a.allowed.size(), 107u);
  EXPECT_TRUE(a.denied.empty());
  EXPECT_FALSE(a.app_permissions_present);
  for (const auto& [command, grants] : a.allowed) {
    for (const auto& grant : grants) {
      EXPECT_EQ(grant.window_patterns, std::vector<std::string>{"main"}) << command;
      EXPECT_TRUE(grant.webview_patterns.empty());
      EXPECT_EQ(grant.origin, OriginKind::kLocal);
    }
  }
  const auto scope_ids = [&](const std::string& command) {
    std::vector<std::optional<std::uint64_t>> ids;
    for (const auto& g : a.allowed.at(command)) ids.push_back(g.scope_id);
    return ids;
  };
  using Ids = std::vector<std::optional<std::uint64_t>>;
  EXPECT_EQ(scope_ids("plugin:opener|open_path"), (Ids{1, 2}));
  EXPECT_EQ(scope_ids("plugin:opener|open_url"), (Ids{std::nullopt, 3}));
  EXPECT_EQ(a.command_scopes.size(), 3u);
  ASSERT_EQ(a.global_scopes.size(), 1u);
  EXPECT_EQ(a.global_scopes.at("opener").allow.size(), 4u);
  EXPECT_EQ(a.global_scopes.at("opener").allow[0], (nlohmann::json{{"url", "mailto:*"}}));
}

TEST(PermissionAuthorityTest, ChecksCommandWindowAndOrigin) {
  struct Case {
    std::string command;
    std::string window;
    bool local;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:window|set_fullscreen", "main", true, true},
      {"plugin:window|set_fullscreen", "other", true, false},
      {"plugin:window|set_fullscreen", "main", false, false},
      {"plugin:window|set_size", "main", true, false},
      {"plugin:window|set_resizable", "main", true, false},
      {"plugin:window|maximize", "main", true, false},
      {"plugin:window|set_simple_fullscreen", "main", true, true},
      {"plugin:window|set_decorations", "main", true, true},
      {"plugin:window|title", "main", true, true},
      {"plugin:app|version", "main", true, true},
      {"plugin:app|shell_version", "main", true, true},
      {"plugin:app|app_hide", "main", true, false},
      {"plugin:webview|print", "main", true, false},
      {"plugin:webview|webview_size", "main", true, true},
      {"plugin:event|listen", "main", true, true},
      {"plugin:opener|open_url", "main", true, true},
      {"plugin:opener|open_path", "main", true, true},
      {"plugin:opener|reveal_item_in_dir", "main", true, true},
      {"plugin:auth-session|start", "main", true, true},
      {"plugin:process|restart", "main", true, true},
      {"plugin:updater|download_and_install", "main", true, true},
      {"plugin:updater|check", "overlay", true, false},
      {"plugin:nothing|here", "main", true, false},
      {"fetch_url", "main", true, true},
      {"fetch_url", "other", true, true},
      {"fetch_url", "main", false, false},
      {"greet", "main", false, false},
  };
  for (const auto& c : cases) {
    const auto result = check_command(authority(), c.command, Caller{c.window, c.window, c.local});
    EXPECT_EQ(result.has_value(), c.allowed) << c.command << " " << c.window << " " << c.local;
    if (!result) {
      EXPECT_EQ(result.error(), "Command " + c.command + " not allowed by ACL");
    }
  }
}

TEST(PermissionAuthorityTest, CallsRunWithTheirGrantScopesAndTheGlobalScope) {
  const Caller main{"main", "main", true};
  const auto url = check_command(authority(), "plugin:opener|open_url", main);
  ASSERT_TRUE(url);
  ASSERT_EQ(url->allow.size(), 6u);
  EXPECT_EQ(url->allow[0], (nlohmann::json{{"app", "VLC"}, {"url", "http://*"}}));
  EXPECT_EQ(url->allow[5], (nlohmann::json{{"url", "https://*"}}));
  const auto path = check_command(authority(), "plugin:opener|open_path", main);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->allow.size(), 8u);  // scopes 1 and 2, then the opener's URL entries
  EXPECT_EQ(path->allow[0], (nlohmann::json{{"path", "$APPDATA/downloads/*"}}));
  EXPECT_EQ(path->allow[3], (nlohmann::json{{"app", "VLC"}, {"path", "$APPDATA/downloads/**/*"}}));
}

TEST(LabelMatchTest, Globs) {
  EXPECT_TRUE(label_matches("main", "main"));
  EXPECT_FALSE(label_matches("main", "main2"));
  EXPECT_TRUE(label_matches("m*", "main"));
  EXPECT_TRUE(label_matches("*", ""));
  EXPECT_TRUE(label_matches("ma?n", "main"));
  EXPECT_FALSE(label_matches("ma?n", "man"));
}

}  // namespace
}  // namespace orvane::shell

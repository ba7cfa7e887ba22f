#pragma once

// Which plug-in commands a page may call: the permission catalogue of the plug-in groups, the
// main window's capability in resolved form and the scopes of its grants. Constant data, built
// once at start.

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

struct Permission {
  std::string identifier;
  std::vector<std::string> commands_allow;  // command names without the "plugin:" prefix
  std::vector<std::string> commands_deny;
  std::optional<std::string> description;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // A member without a colon names a permission of the same group; "group:name" names a
  // permission or set of another group.
  std::vector<std::string> members;
};

struct PermissionGroup {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> sets;
  std::optional<nlohmann::json> global_scope_schema;
};

enum class OriginKind { kLocal, kRemote };

struct CommandGrant {
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  OriginKind origin = OriginKind::kLocal;
  std::vector<std::string> remote_url_patterns;  // for OriginKind::kRemote
  std::optional<std::uint64_t> scope_id;
  bool operator==(const CommandGrant&) const = default;
};

struct ScopeSet {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct PermissionAuthority {
  std::map<std::string, PermissionGroup> groups;
  std::map<std::string, std::vector<CommandGrant>> allowed;
  std::map<std::string, std::vector<CommandGrant>> denied;
  std::map<std::uint64_t, ScopeSet> command_scopes;
  std::map<std::string, ScopeSet> global_scopes;
  bool app_permissions_present = false;
};

// The program's authority: the 14 groups, the capability of the window "main" resolved.
PermissionAuthority build_permission_authority();

// Who sent a call. The labels come from the window host; `local_origin` says whether the page
// is one of the program's own (served from the embedded front end, or the development server in
// development builds).
struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  bool local_origin = false;
};

// The scope a permitted call runs with: the command scopes of its matching grants followed by the
// plug-in's global scope.
struct CallScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Checks one call by its full name ("plugin:opener|open_url", or an own command's bare name).
// The error is "Command {} not allowed by ACL".
std::expected<CallScope, std::string> check_command(const PermissionAuthority& authority,
                                                    std::string_view command, const Caller& caller);

// Glob over labels: "*" any run of characters, "?" one character.
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace orvane::shell

/*
 * Turns the permission catalogue and the main window's capability into lookup tables, and checks
 * calls against them. build_permission_authority first fills the groups, then expands each
 * capability entry into grants under keys such as "plugin:window|close", with scopes stored by
 * number. The groups must be complete before that, because expand looks names up in them and
 * returns pointers into them. check_command finds the grants by the same key and gathers their
 * scopes into the one that the command then works with.
 */
#include "shell/permission_authority.hpp"

#include <algorithm>
#include <stdexcept>

#include "shell/permission_catalogue.hpp"

namespace orvane::shell {
namespace {

using nlohmann::json;

// Commands are written with "_" and permissions with "-": "allow-" and "open_url" give
// "allow-open-url".
std::string permission_id(std::string_view prefix, std::string_view command) {
  std::string id(prefix);
  for (char c : command) id.push_back(c == '_' ? '-' : c);
  return id;
}

// Command names leave out the "core:" of a group, so "core:window" becomes "window" while "opener"
// stays as it is.
std::string plugin_of(std::string_view group) {
  constexpr std::string_view kCore = "core:";
  return std::string(group.starts_with(kCore) ? group.substr(kCore.size()) : group);
}

// Each command gets a permission to allow it and one to deny it. Neither has an effect until a
// capability entry reaches it, directly or through a set.
PermissionGroup make_group(const GroupSpec& spec) {
  PermissionGroup group;
  for (auto command : spec.commands) {
    Permission allow{.identifier = permission_id("allow-", command),
                     .commands_allow = {std::string(command)}};
    Permission deny{.identifier = permission_id("deny-", command),
                    .commands_deny = {std::string(command)}};
    group.permissions.emplace(allow.identifier, allow);
    group.permissions.emplace(deny.identifier, deny);
  }
  if (spec.identifier == "opener") {
    // This permission names no command, which is how build_permission_authority knows to put its
    // addresses into the opener's global scope.
    Permission urls{.identifier = "allow-default-urls",
                    .scope_allow = std::vector<json>{{{"url", "mailto:*"}},
                                                     {{"url", "tel:*"}},
                                                     {{"url", "http://*"}},
                                                     {{"url", "https://*"}}}};
    group.permissions.emplace(urls.identifier, urls);
  }
  group.default_set = PermissionSet{"default", "", {}};
  for (auto member : spec.default_members) group.default_set->members.emplace_back(member);
  return group;
}

// One entry of the capability: a permission or set, optionally with a scope of its own.
struct CapabilityEntry {
  std::string identifier;  // "group:name"
  // Without a value the grants get no scope number and add no entries of their own to the call's
  // scope.
  std::optional<std::vector<json>> scope_allow;
};

// The order of the entries decides the scope numbers: the two for "allow-open-path" get 1 and 2,
// the one for "allow-open-url" gets 3.
std::vector<CapabilityEntry> main_window_capability() {
  const auto path_scope = [](std::optional<std::string> app) {
    std::vector<json> allow;
    for (const char* path : {"$APPDATA/downloads/*", "$APPDATA/downloads/**/*"}) {
      json entry = json::object();
      // The key is left out, not set to null, when no application is given: an entry that has
      // "app" no longer admits the default handler.
      if (app) entry["app"] = *app;
      entry["path"] = path;
      allow.push_back(entry);
    }
    return allow;
  };
  return {
      {"core:default", std::nullopt},
      {"auth-session:default", std::nullopt},
      {"opener:default", std::nullopt},
      {"process:default", std::nullopt},
      {"updater:default", std::nullopt},
      {"core:window:allow-close", std::nullopt},
      {"core:window:allow-destroy", std::nullopt},
      {"core:window:allow-set-decorations", std::nullopt},
      {"core:window:allow-set-fullscreen", std::nullopt},
      {"core:window:allow-set-simple-fullscreen", std::nullopt},
      {"opener:allow-open-path", path_scope(std::nullopt)},
      {"opener:allow-open-path", path_scope("VLC")},
      {"opener:allow-open-url", std::vector<json>{{{"app", "VLC"}, {"url", "http://*"}},
                                                  {{"app", "VLC"}, {"url", "https://*"}}}},
  };
}

// `permission` points into the authority's groups, so it is valid only while those groups stay in
// place.
struct ResolvedPermission {
  std::string group;
  const Permission* permission;
};

// Expands "group:name" (a permission or a set) into permissions, following set members.
void expand(const PermissionAuthority& authority, std::string_view reference,
            std::vector<ResolvedPermission>& out, int depth = 0) {
  // Stops sets that contain each other from recursing without end. The entry itself is depth 0, so
  // references down to depth 8 are still followed.
  if (depth > 8) throw std::logic_error("permission sets nest too deeply");
  // The last colon separates the name, as group names may hold colons too:
  // "core:window:allow-close" is "allow-close" in "core:window".
  const auto colon = reference.rfind(':');
  if (colon == std::string_view::npos) {
    throw std::logic_error("permission reference without a group: " + std::string(reference));
  }
  const std::string group_id(reference.substr(0, colon));
  const std::string name(reference.substr(colon + 1));
  const auto group = authority.groups.find(group_id);
  if (group == authority.groups.end()) {
    throw std::logic_error("unknown permission group: " + group_id);
  }
  const PermissionSet* set = nullptr;
  // Sets are looked up before permissions, so a set hides a permission of the same name in its
  // group.
  if (name == "default" && group->second.default_set) {
    set = &*group->second.default_set;
  } else if (auto found = group->second.sets.find(name); found != group->second.sets.end()) {
    set = &found->second;
  }
  if (set) {
    for (const auto& member : set->members) {
      // A member without a colon belongs to the set's own group: "allow-close" in a set of
      // "core:window" becomes "core:window:allow-close".
      const std::string qualified =
          member.find(':') == std::string::npos ? group_id + ":" + member : member;
      expand(authority, qualified, out, depth + 1);
    }
    return;
  }
  const auto permission = group->second.permissions.find(name);
  if (permission == group->second.permissions.end()) {
    // An unknown name throws, so a misspelt entry makes the build of the authority fail instead of
    // silently granting nothing.
    throw std::logic_error("unknown permission: " + std::string(reference));
  }
  out.push_back({group_id, &permission->second});
}

// A command may be reached both through a set and by name; an equal grant is kept once. Grants
// that differ in their scope number both stay, as for "open_path" with scopes 1 and 2.
void add_grant(std::vector<CommandGrant>& grants, CommandGrant grant) {
  if (std::find(grants.begin(), grants.end(), grant) == grants.end()) grants.push_back(grant);
}

void append(std::vector<json>& to, const std::vector<json>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

PermissionAuthority build_permission_authority() {
  PermissionAuthority authority;
  for (const auto& spec : permission_groups()) {
    authority.groups.emplace(std::string(spec.identifier), make_group(spec));
  }
  std::uint64_t next_scope_id = 1;
  for (const auto& entry : main_window_capability()) {
    std::optional<std::uint64_t> scope_id;
    if (entry.scope_allow) {
      // Only entries with a scope of their own use up a number.
      scope_id = next_scope_id++;
      authority.command_scopes[*scope_id] = ScopeSet{*entry.scope_allow, {}};
    }
    std::vector<ResolvedPermission> permissions;
    expand(authority, entry.identifier, permissions);
    for (const auto& [group, permission] : permissions) {
      const std::string plugin = plugin_of(group);
      // A permission that names no command carries the plug-in's global scope.
      if (permission->commands_allow.empty() && permission->commands_deny.empty()) {
        // All commands of a plug-in share this scope; check_command adds it to the scopes of the
        // matching grants.
        auto& global = authority.global_scopes[plugin];
        if (permission->scope_allow) append(global.allow, *permission->scope_allow);
        if (permission->scope_deny) append(global.deny, *permission->scope_deny);
        continue;
      }
      // The grant names the window and no webview, so it covers every local webview in the window
      // "main".
      const CommandGrant grant{.window_patterns = {"main"}, .scope_id = scope_id};
      for (const auto& command : permission->commands_allow) {
        add_grant(authority.allowed["plugin:" + plugin + "|" + command], grant);
      }
      for (const auto& command : permission->commands_deny) {
        add_grant(authority.denied["plugin:" + plugin + "|" + command], grant);
      }
    }
  }
  // While this is false, check_command lets the program's own pages call commands outside the
  // plug-ins without a grant.
  authority.app_permissions_present = false;
  return authority;
}

// The whole label must match, so "main" does not cover "main-2" but "main*" does. As in
// segment_matches, a mismatch goes back to the last "*" and lets it take one character more;
// without a "*" the first mismatch refuses.
bool label_matches(std::string_view pattern, std::string_view label) {
  std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
      ++p;
      ++l;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

bool grant_matches(const CommandGrant& grant, const Caller& caller) {
  const auto matches_any = [](const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return label_matches(p, label); });
  };
  // One matching label is enough, that of the webview or that of its window.
  const bool target = matches_any(grant.webview_patterns, caller.webview_label) ||
                      matches_any(grant.window_patterns, caller.window_label);
  // No grant of this program is for remote pages; a remote grant would need its URL patterns.
  return target && grant.origin == OriginKind::kLocal && caller.local_origin;
}

}  // namespace

std::expected<CallScope, std::string> check_command(const PermissionAuthority& authority,
                                                    std::string_view command,
                                                    const Caller& caller) {
  const std::string refused = "Command " + std::string(command) + " not allowed by ACL";
  constexpr std::string_view kPrefix = "plugin:";
  const bool plugin_command = command.starts_with(kPrefix);
  // A remote caller does not get this shortcut. It goes on to the tables, whose keys all begin
  // with "plugin:", and is refused there.
  if (!plugin_command && caller.local_origin && !authority.app_permissions_present) {
    return CallScope{};
  }
  const std::string name(command);
  // Denials are looked at first, so one that matches the caller outweighs any number of allowing
  // grants.
  if (auto denied = authority.denied.find(name); denied != authority.denied.end()) {
    if (std::any_of(denied->second.begin(), denied->second.end(),
                    [&](const CommandGrant& g) { return grant_matches(g, caller); })) {
      return std::unexpected(refused);
    }
  }
  const auto allowed = authority.allowed.find(name);
  if (allowed == authority.allowed.end()) return std::unexpected(refused);
  CallScope scope;
  // Tells a grant without a scope from no grant at all, since both leave `scope` empty; only the
  // latter is a refusal.
  bool any = false;
  for (const auto& grant : allowed->second) {
    if (!grant_matches(grant, caller)) continue;
    any = true;
    if (grant.scope_id) {
      if (auto found = authority.command_scopes.find(*grant.scope_id);
          found != authority.command_scopes.end()) {
        // The scopes of all matching grants are joined: for "plugin:opener|open_path", numbers 1
        // and 2 add two entries each, which makes four.
        append(scope.allow, found->second.allow);
        append(scope.deny, found->second.deny);
      }
    }
  }
  if (!any) return std::unexpected(refused);
  if (plugin_command) {
    const auto rest = command.substr(kPrefix.size());
    // The plug-in's name ends at the "|": "opener|open_url" gives "opener", the key under which
    // the global scope was stored.
    const std::string plugin(rest.substr(0, rest.find('|')));
    if (auto global = authority.global_scopes.find(plugin);
        global != authority.global_scopes.end()) {
      append(scope.allow, global->second.allow);
      append(scope.deny, global->second.deny);
    }
  }
  return scope;
}

}  // namespace orvane::shell

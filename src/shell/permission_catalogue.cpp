#include "shell/permission_catalogue.hpp"

#include <array>

namespace orvane::shell {
namespace {

using sv = std::string_view;

constexpr std::array<sv, 1> kAuthSession = {"start"};
constexpr std::array<sv, 1> kAuthSessionDefault = {"allow-start"};

constexpr std::array<sv, 9> kCoreDefault = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default"};

constexpr std::array<sv, 15> kApp = {"app_hide",
                                     "app_show",
                                     "bundle_type",
                                     "default_window_icon",
                                     "fetch_data_store_identifiers",
                                     "identifier",
                                     "name",
                                     "register_listener",
                                     "remove_data_store",
                                     "remove_listener",
                                     "set_app_theme",
                                     "set_dock_visibility",
                                     "supports_multiple_windows",
                                     "version",
                                     "shell_version"};
constexpr std::array<sv, 8> kAppDefault = {
    "allow-version",         "allow-name",
    "allow-shell-version",   "allow-identifier",
    "allow-bundle-type",     "allow-register-listener",
    "allow-remove-listener", "allow-supports-multiple-windows"};

constexpr std::array<sv, 4> kEvent = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::array<sv, 4> kEventDefault = {"allow-listen", "allow-unlisten", "allow-emit",
                                             "allow-emit-to"};

constexpr std::array<sv, 5> kImage = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::array<sv, 5> kImageDefault = {"allow-new", "allow-from-bytes", "allow-from-path",
                                             "allow-rgba", "allow-size"};

constexpr std::array<sv, 22> kMenu = {"append",
                                      "create_default",
                                      "get",
                                      "insert",
                                      "is_checked",
                                      "is_enabled",
                                      "items",
                                      "new",
                                      "popup",
                                      "prepend",
                                      "remove",
                                      "remove_at",
                                      "set_accelerator",
                                      "set_as_app_menu",
                                      "set_as_help_menu_for_nsapp",
                                      "set_as_window_menu",
                                      "set_as_windows_menu_for_nsapp",
                                      "set_checked",
                                      "set_enabled",
                                      "set_icon",
                                      "set_text",
                                      "text"};
constexpr std::array<sv, 22> kMenuDefault = {"allow-new",
                                             "allow-append",
                                             "allow-prepend",
                                             "allow-insert",
                                             "allow-remove",
                                             "allow-remove-at",
                                             "allow-items",
                                             "allow-get",
                                             "allow-popup",
                                             "allow-create-default",
                                             "allow-set-as-app-menu",
                                             "allow-set-as-window-menu",
                                             "allow-text",
                                             "allow-set-text",
                                             "allow-is-enabled",
                                             "allow-set-enabled",
                                             "allow-set-accelerator",
                                             "allow-set-as-windows-menu-for-nsapp",
                                             "allow-set-as-help-menu-for-nsapp",
                                             "allow-is-checked",
                                             "allow-set-checked",
                                             "allow-set-icon"};

constexpr std::array<sv, 8> kPath = {"basename", "dirname",   "extname", "is_absolute",
                                     "join",     "normalize", "resolve", "resolve_directory"};
constexpr std::array<sv, 8> kPathDefault = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute"};

constexpr std::array<sv, 1> kResources = {"close"};
constexpr std::array<sv, 1> kResourcesDefault = {"allow-close"};

constexpr std::array<sv, 12> kTray = {"get_by_id",
                                      "new",
                                      "remove_by_id",
                                      "set_icon",
                                      "set_icon_as_template",
                                      "set_icon_with_as_template",
                                      "set_menu",
                                      "set_show_menu_on_left_click",
                                      "set_temp_dir_path",
                                      "set_title",
                                      "set_tooltip",
                                      "set_visible"};
constexpr std::array<sv, 12> kTrayDefault = {"allow-new",
                                             "allow-get-by-id",
                                             "allow-remove-by-id",
                                             "allow-set-icon",
                                             "allow-set-menu",
                                             "allow-set-tooltip",
                                             "allow-set-title",
                                             "allow-set-visible",
                                             "allow-set-temp-dir-path",
                                             "allow-set-icon-as-template",
                                             "allow-set-icon-with-as-template",
                                             "allow-set-show-menu-on-left-click"};

constexpr std::array<sv, 18> kWebview = {"clear_all_browsing_data",
                                         "create_webview",
                                         "create_webview_window",
                                         "get_all_webviews",
                                         "internal_toggle_devtools",
                                         "print",
                                         "reparent",
                                         "set_webview_auto_resize",
                                         "set_webview_background_color",
                                         "set_webview_focus",
                                         "set_webview_position",
                                         "set_webview_size",
                                         "set_webview_zoom",
                                         "webview_close",
                                         "webview_hide",
                                         "webview_position",
                                         "webview_show",
                                         "webview_size"};
constexpr std::array<sv, 4> kWebviewDefault = {"allow-get-all-webviews", "allow-webview-position",
                                               "allow-webview-size",
                                               "allow-internal-toggle-devtools"};

constexpr std::array<sv, 78> kWindow = {"activity_name",
                                        "available_monitors",
                                        "center",
                                        "close",
                                        "create",
                                        "current_monitor",
                                        "cursor_position",
                                        "destroy",
                                        "get_all_windows",
                                        "hide",
                                        "inner_position",
                                        "inner_size",
                                        "internal_toggle_maximize",
                                        "is_always_on_top",
                                        "is_closable",
                                        "is_decorated",
                                        "is_enabled",
                                        "is_focused",
                                        "is_fullscreen",
                                        "is_maximizable",
                                        "is_maximized",
                                        "is_minimizable",
                                        "is_minimized",
                                        "is_resizable",
                                        "is_visible",
                                        "maximize",
                                        "minimize",
                                        "monitor_from_point",
                                        "outer_position",
                                        "outer_size",
                                        "primary_monitor",
                                        "request_user_attention",
                                        "scale_factor",
                                        "scene_identifier",
                                        "set_always_on_bottom",
                                        "set_always_on_top",
                                        "set_background_color",
                                        "set_badge_count",
                                        "set_badge_label",
                                        "set_closable",
                                        "set_content_protected",
                                        "set_cursor_grab",
                                        "set_cursor_icon",
                                        "set_cursor_position",
                                        "set_cursor_visible",
                                        "set_decorations",
                                        "set_effects",
                                        "set_enabled",
                                        "set_focus",
                                        "set_focusable",
                                        "set_fullscreen",
                                        "set_icon",
                                        "set_ignore_cursor_events",
                                        "set_max_size",
                                        "set_maximizable",
                                        "set_min_size",
                                        "set_minimizable",
                                        "set_overlay_icon",
                                        "set_position",
                                        "set_progress_bar",
                                        "set_resizable",
                                        "set_shadow",
                                        "set_simple_fullscreen",
                                        "set_size",
                                        "set_size_constraints",
                                        "set_skip_taskbar",
                                        "set_theme",
                                        "set_title",
                                        "set_title_bar_style",
                                        "set_visible_on_all_workspaces",
                                        "show",
                                        "start_dragging",
                                        "start_resize_dragging",
                                        "theme",
                                        "title",
                                        "toggle_maximize",
                                        "unmaximize",
                                        "unminimize"};
constexpr std::array<sv, 28> kWindowDefault = {
    "allow-get-all-windows",    "allow-scale-factor",
    "allow-inner-position",     "allow-outer-position",
    "allow-inner-size",         "allow-outer-size",
    "allow-is-fullscreen",      "allow-is-minimized",
    "allow-is-maximized",       "allow-is-focused",
    "allow-is-decorated",       "allow-is-resizable",
    "allow-is-maximizable",     "allow-is-minimizable",
    "allow-is-closable",        "allow-is-visible",
    "allow-is-enabled",         "allow-title",
    "allow-current-monitor",    "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position",    "allow-theme",
    "allow-is-always-on-top",   "allow-activity-name",
    "allow-scene-identifier",   "allow-internal-toggle-maximize"};

constexpr std::array<sv, 3> kOpener = {"open_path", "open_url", "reveal_item_in_dir"};
constexpr std::array<sv, 3> kOpenerDefault = {"allow-open-url", "allow-reveal-item-in-dir",
                                              "allow-default-urls"};

constexpr std::array<sv, 2> kProcess = {"exit", "restart"};
constexpr std::array<sv, 2> kProcessDefault = {"allow-exit", "allow-restart"};

constexpr std::array<sv, 4> kUpdater = {"check", "download", "download_and_install", "install"};
constexpr std::array<sv, 4> kUpdaterDefault = {"allow-check", "allow-download", "allow-install",
                                               "allow-download-and-install"};

constexpr std::array<GroupSpec, 14> kGroups = {{
    {"auth-session", kAuthSession, kAuthSessionDefault},
    {"core", {}, kCoreDefault},
    {"core:app", kApp, kAppDefault},
    {"core:event", kEvent, kEventDefault},
    {"core:image", kImage, kImageDefault},
    {"core:menu", kMenu, kMenuDefault},
    {"core:path", kPath, kPathDefault},
    {"core:resources", kResources, kResourcesDefault},
    {"core:tray", kTray, kTrayDefault},
    {"core:webview", kWebview, kWebviewDefault},
    {"core:window", kWindow, kWindowDefault},
    {"opener", kOpener, kOpenerDefault},
    {"process", kProcess, kProcessDefault},
    {"updater", kUpdater, kUpdaterDefault},
}};

}  // namespace

std::span<const GroupSpec> permission_groups() { return kGroups; }

}  // namespace orvane::shell

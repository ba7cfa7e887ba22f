#include <atomic>

#include "shell/plugins/plugins.hpp"

namespace orvane::shell {
namespace {

using Result = std::expected<Json, std::string>;

Json size_json(platform::Size size, double scale) {
  return Json{{"width", static_cast<int>(size.width * scale)},
              {"height", static_cast<int>(size.height * scale)}};
}

Json position_json(platform::Position position, double scale) {
  return Json{{"x", static_cast<int>(position.x * scale)},
              {"y", static_cast<int>(position.y * scale)}};
}

Result app_command(const PluginCall& call, const PackageIdentity& package) {
  if (call.command == "name") return Json(package.name);
  if (call.command == "version") return Json(package.version);
  if (call.command == "shell_version") return Json(package.version);
  if (call.command == "identifier") return Json(package.identifier);
  if (call.command == "bundle_type") return Json(nullptr);
  if (call.command == "supports_multiple_windows") return Json(true);
  return std::unexpected(not_supported("app", call.command));
}

class EventPlugin {
 public:
  explicit EventPlugin(platform::WebHost& host) : host_(host) {}

  Result handle(const PluginCall& call) {
    // Every event reaches every page; the page's bridge keeps the listeners, so subscribing only
    // needs an id for the page to unsubscribe with.
    if (call.command == "listen") {
      auto event = plugin_arg<std::string>(call, "event");
      if (!event) return std::unexpected(event.error());
      return Json(next_id_++);
    }
    if (call.command == "unlisten") {
      auto event = plugin_arg<std::string>(call, "event");
      if (!event) return std::unexpected(event.error());
      return Json(nullptr);
    }
    if (call.command == "emit" || call.command == "emit_to") {
      auto event = plugin_arg<std::string>(call, "event");
      if (!event) return std::unexpected(event.error());
      const Json* object = std::get_if<Json>(&call.args);
      Json payload = nullptr;
      if (object && object->contains("payload")) payload = (*object)["payload"];
      host_.emit(*event, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
      return Json(nullptr);
    }
    return std::unexpected(not_supported("event", call.command));
  }

 private:
  platform::WebHost& host_;
  std::atomic<std::uint64_t> next_id_{1};
};

class WindowPlugin {
 public:
  explicit WindowPlugin(platform::WebHost& host) : host_(host) {}

  Result handle(const PluginCall& call) {
    const std::string& c = call.command;
    if (c == "get_all_windows") return Json(host_.window_labels());
    auto label = plugin_arg<std::optional<std::string>>(call, "label");
    if (!label) return std::unexpected(label.error());
    platform::HostWindow* window = host_.window(label->value_or(call.window_label));
    if (!window) return std::unexpected(std::string("window not found"));
    const double scale = window->scale_factor();
    if (c == "scale_factor") return Json(scale);
    if (c == "inner_size") return size_json(window->inner_size(), scale);
    if (c == "outer_size") return size_json(window->outer_size(), scale);
    if (c == "inner_position") return position_json(window->inner_position(), scale);
    if (c == "outer_position") return position_json(window->outer_position(), scale);
    if (c == "title") return Json(window->title());
    if (c == "theme") return Json(window->is_dark_theme() ? "dark" : "light");
    if (c == "is_fullscreen") return Json(window->is_fullscreen());
    if (c == "is_maximized") return Json(window->is_maximized());
    if (c == "is_minimized") return Json(window->is_minimized());
    if (c == "is_focused") return Json(window->is_focused());
    if (c == "is_decorated") return Json(window->is_decorated());
    if (c == "is_resizable") return Json(window->is_resizable());
    if (c == "is_visible") return Json(window->is_visible());
    // The window is created maximizable, minimizable, closable and enabled, and nothing here
    // changes that.
    if (c == "is_maximizable" || c == "is_minimizable" || c == "is_closable" || c == "is_enabled") {
      return Json(true);
    }
    if (c == "is_always_on_top") return Json(false);
    if (c == "internal_toggle_maximize") return run([&] { window->toggle_maximize(); });
    if (c == "close") return run([&] { window->close(); });
    if (c == "destroy") return run([&] { window->destroy(); });
    if (c == "set_decorations" || c == "set_fullscreen") {
      auto value = plugin_arg<bool>(call, "value");
      if (!value) return std::unexpected(value.error());
      if (c == "set_decorations") return run([&] { window->set_decorations(*value); });
      return run([&] { window->set_fullscreen(*value); });
    }
    return std::unexpected(not_supported("window", c));
  }

 private:
  template <class F>
  static Result run(F action) {
    action();
    return Json(nullptr);
  }

  platform::WebHost& host_;
};

Result webview_command(const PluginCall& call, platform::WebHost& host) {
  if (call.command == "get_all_webviews") {
    Json views = Json::array();
    for (const auto& label : host.window_labels()) {
      views.push_back(Json{{"label", label}, {"windowLabel", label}});
    }
    return views;
  }
  platform::HostWindow* window = host.window(call.window_label);
  if (!window) return std::unexpected(std::string("webview not found"));
  const double scale = window->scale_factor();
  // The main web view fills its window.
  if (call.command == "webview_size") return size_json(window->inner_size(), scale);
  if (call.command == "webview_position") return Json{{"x", 0}, {"y", 0}};
  return std::unexpected(not_supported("webview", call.command));
}

}  // namespace

void add_core_plugins(PluginRegistry& registry, platform::WebHost& host, PackageIdentity package) {
  registry.add("app", [package = std::move(package)](PluginCall call, Resolver resolver) {
    answer(resolver, app_command(call, package));
  });
  auto events = std::make_shared<EventPlugin>(host);
  registry.add("event", [events](PluginCall call, Resolver resolver) {
    answer(resolver, events->handle(call));
  });
  auto windows = std::make_shared<WindowPlugin>(host);
  registry.add("window", [windows](PluginCall call, Resolver resolver) {
    answer(resolver, windows->handle(call));
  });
  registry.add("webview", [&host](PluginCall call, Resolver resolver) {
    answer(resolver, webview_command(call, host));
  });
  for (const char* name : {"image", "menu", "path", "resources", "tray"}) {
    registry.add(name, [name](PluginCall call, Resolver resolver) {
      answer(resolver, std::unexpected(not_supported(name, call.command)));
    });
  }
}

}  // namespace orvane::shell

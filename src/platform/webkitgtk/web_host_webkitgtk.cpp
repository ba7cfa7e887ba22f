/*
 * Runs the program's GTK windows, each holding one WebKit view, over a shared web context, script
 * set and data folder. create_window builds a window, ties its view to the app's origin and stores
 * it by label; the "destroy" signal removes it again and ends the main loop after the last one.
 * Work from other threads enters through post, whose queue is drained on the main thread, and emit
 * uses the same queue to reach the pages. Apart from that queue the state has no lock and belongs
 * to the main thread. init_toolkit has to come before any window is made.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "common/log.hpp"
#include "platform/navigation_rule.hpp"
#include "platform/web_host.hpp"
#include "platform/web_host_gtk.hpp"
#include "platform/webkitgtk/gobject_ptr.hpp"
#include "platform/webkitgtk/gtk_host_window.hpp"
#include "platform/webkitgtk/main_thread.hpp"
#include "platform/webkitgtk/schemes.hpp"

namespace orvane::platform {
namespace {

using webkitgtk::GObjectPtr;
using webkitgtk::GtkHostWindow;

// Object data of a web view: the origin its pages must stay on.
constexpr const char* kViewOriginKey = "orvane-origin";

// The page's bridge defines this function; events reach it as arguments, never as script text.
constexpr const char* kDispatchEventBody =
    "const bridge = window.__ORVANE_INTERNALS__;"
    "if (bridge && bridge.__dispatchEvent) bridge.__dispatchEvent(event, payload);";

// Channels go from 0-255 to GDK's 0-1: 255 becomes 1.0 and 51 becomes 0.2.
GdkRGBA to_gdk(Rgba color) {
  return GdkRGBA{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
}

// CSS takes the colour channels as they are and only alpha as a fraction: 16, 32, 48, 255 gives
// rgba(16,32,48,1.000). The %.3f follows the numeric locale, so this relies on init_toolkit having
// set "C"; a decimal comma would break the rule.
void paint_background(GtkWidget* widget, Rgba color) {
  char css[96];
  std::snprintf(css, sizeof css, "* { background-color: rgba(%d,%d,%d,%.3f); }", color.red,
                color.green, color.blue, color.alpha / 255.0);
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  // The style context keeps its own reference to the provider. A provider added this way styles
  // this widget alone, not its children.
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

class WebKitGtkHost final : public WebHost {
 public:
  // The initialisers read options_ after it has taken over the argument, so options_ must stay
  // declared before schemes_. The lambda and the signal handlers keep this, so the host must stay
  // at one address.
  WebKitGtkHost(WebHostOptions options, WebHostHandlers handlers)
      : options_(std::move(options)),
        schemes_{std::move(handlers), options_.downloads_folder,
                 [this](WebKitWebView* view) { return labels_of(view); }} {
    data_manager_.reset(webkit_website_data_manager_new(
        "base-data-directory", (options_.data_folder / "webview").c_str(), "base-cache-directory",
        (options_.cache_folder / "webview").c_str(), nullptr));
    context_.reset(webkit_web_context_new_with_website_data_manager(data_manager_.get()));
    // Registered before any view exists, so the first page can already load through these schemes.
    webkitgtk::register_schemes(context_.get(), schemes_);

    user_content_.reset(webkit_user_content_manager_new());
    // The content manager is shared by all windows made here, so each script runs in every frame
    // of every view, before the page's own scripts.
    for (const auto& source : options_.user_scripts) {
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(user_content_.get(), script);
      webkit_user_script_unref(script);
    }

    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context_.get(), TRUE);
      g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started),
                       this);
    }
  }

  ~WebKitGtkHost() override {
    // Windows first: their views hold the context.
    for (auto& [label, window] : windows_) {
      // Destroying a window emits "destroy", and window_destroyed would then erase from windows_
      // while this loop walks it. Disconnecting first prevents that; it also means that destroy
      // handlers do not run when the host itself goes away.
      g_signal_handlers_disconnect_by_data(window->gtk_window(), this);
      gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
    }
  }

  HostWindow& create_window(const WindowSpec& spec) override {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
    // GTK clamps every resize to the size request, with or without a window manager.
    gtk_widget_set_size_request(window, spec.min_width, spec.min_height);
    paint_background(window, spec.background);

    // Every other web view setting keeps WebKit's default. The live player's overlay view keeps
    // its GL path in any case: only that path blends it transparently over the video.
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", options_.developer_extras ? TRUE : FALSE, nullptr);
    // Each view gets its own settings object, so blend_over_gl_content can later turn acceleration
    // on for one window and leave the others without it.
    if (!options_.gl_pages) {
      webkit_settings_set_hardware_acceleration_policy(settings,
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    // The context, the content manager and the automation flag can be given only at construction,
    // hence g_object_new with properties.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                              "user-content-manager", user_content_.get(),
                                              "settings", settings, "is-controlled-by-automation",
                                              options_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    const GdkRGBA background = to_gdk(spec.background);
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);

    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), view);
    gtk_container_add(GTK_CONTAINER(window), overlay);

    auto host_window = std::make_unique<GtkHostWindow>(spec.label, GTK_WINDOW(window),
                                                       GTK_OVERLAY(overlay), WEBKIT_WEB_VIEW(view));
    // Both widgets carry a bare pointer: labels_of reads it from the view, window_destroyed from
    // the window. It stays valid when the unique_ptr moves into windows_, because the object
    // itself does not move.
    g_object_set_data(G_OBJECT(view), "orvane-window", host_window.get());
    g_object_set_data(G_OBJECT(window), "orvane-window", host_window.get());
    // Connected before the load below, so that the very first navigation is judged too.
    keep_on_origin(WEBKIT_WEB_VIEW(view), options_.app_origin);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), this);
    // window.close() from the page and the end of a WebDriver session both arrive here.
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);

    // Taken while host_window still owns the object; after the move below the pointer is null.
    auto& result = *host_window;
    windows_.emplace(spec.label, std::move(host_window));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), spec.url.c_str());
    gtk_widget_show_all(window);
    return result;
  }

  // Returns null for an unknown label, which includes a window that has already been destroyed.
  HostWindow* window(std::string_view label) override {
    auto found = windows_.find(std::string(label));
    return found == windows_.end() ? nullptr : found->second.get();
  }

  std::vector<std::string> window_labels() const override {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_) labels.push_back(label);
    return labels;
  }

  // The label need not belong to a window yet, and one label may have several handlers. They stay
  // registered after they have run, so a later window with the same label sets them off again.
  void on_window_destroyed(std::string_view label, std::function<void()> handler) override {
    destroy_handlers_.emplace(std::string(label), std::move(handler));
  }

  // Going through post makes this callable from any thread and keeps events in order with other
  // posted tasks.
  void emit(std::string event, std::string json_payload) override {
    post([this, event = std::move(event), payload = std::move(json_payload)] {
      deliver(event, payload);
    });
  }

  void post(std::function<void()> task) override {
    bool schedule = false;
    {
      std::lock_guard lock(pending_mutex_);
      // Only the task that finds the queue empty schedules a drain; those that follow join it.
      // Three posts before the main loop turns make one drain that runs three tasks.
      schedule = pending_.empty();
      pending_.push_back(std::move(task));
    }
    // One queue drained in order keeps the order of calls made from different threads.
    if (schedule) webkitgtk::run_on_main([this] { drain(); });
  }

  // Blocks until quit is called or the last window closes. With no window it returns at once,
  // since nothing would end the loop.
  int run() override {
    if (!windows_.empty()) gtk_main();
    return exit_code_;
  }

  void quit(int exit_code) override {
    exit_code_ = exit_code;
    // gtk_main_quit is valid only inside a running loop; outside one, just the exit code is kept.
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  void keep_on_origin(WebKitWebView* view, std::string_view origin) {
    // The origin is copied by length, since a string_view need not end in a null byte, and g_free
    // releases the copy with the view. The view may come from outside create_window, but the host
    // must outlive it because the signal carries this.
    g_object_set_data_full(G_OBJECT(view), kViewOriginKey, g_strndup(origin.data(), origin.size()),
                           g_free);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    // The shell keeps files and links dragged onto the window to itself: left to WebKit, a drop
    // would navigate the view to the dropped file or address.
    gtk_drag_dest_unset(GTK_WIDGET(view));
  }

  void blend_over_gl_content(HostWindow& window) {
    // With gl_pages on, create_window never switched acceleration off, so there is nothing to
    // change.
    if (options_.gl_pages) return;
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(static_cast<GtkHostWindow&>(window).view()),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  }

  WebKitWebContext* context() const { return context_.get(); }
  WebKitUserContentManager* user_content() const { return user_content_.get(); }

 private:
  void drain() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(pending_mutex_);
      // The swap empties the queue under the lock, and the tasks run after it is released. A task
      // may therefore call post without a deadlock; what it adds finds an empty queue and gets a
      // drain of its own.
      tasks.swap(pending_);
    }
    for (auto& task : tasks) task();
  }

  void deliver(const std::string& event, const std::string& payload) {
    for (auto& [label, window] : windows_) {
      const char* uri = webkit_web_view_get_uri(window->view());
      // A view that has no address yet, or shows something other than an app page, misses the
      // event; it is not kept for later.
      if (!uri || !is_app_page(uri, options_.app_origin)) continue;
      GVariantDict args;
      g_variant_dict_init(&args, nullptr);
      // The names become the variables event and payload in kDispatchEventBody. The payload
      // arrives there as a string holding JSON, not as a parsed object.
      g_variant_dict_insert(&args, "event", "s", event.c_str());
      g_variant_dict_insert(&args, "payload", "s", payload.c_str());
      webkit_web_view_call_async_javascript_function(window->view(), kDispatchEventBody, -1,
                                                     g_variant_dict_end(&args), nullptr, nullptr,
                                                     nullptr, nullptr, nullptr);
    }
  }

  std::pair<std::string, std::string> labels_of(WebKitWebView* view) const {
    if (!view) return {};
    auto* window = static_cast<GtkHostWindow*>(g_object_get_data(G_OBJECT(view), "orvane-window"));
    // A view that create_window did not make carries no such pointer and yields empty labels.
    if (!window) return {};
    // Each window has one view, so a single label serves for both.
    return {window->label(), window->label()};
  }

  static void on_window_destroy(GtkWidget* widget, gpointer self) {
    static_cast<WebKitGtkHost*>(self)->window_destroyed(widget);
  }

  void window_destroyed(GtkWidget* widget) {
    auto* window =
        static_cast<GtkHostWindow*>(g_object_get_data(G_OBJECT(widget), "orvane-window"));
    if (!window) return;
    // Copied first, because the erase below frees the object that holds the label.
    const std::string label = window->label();
    windows_.erase(label);
    auto [first, last] = destroy_handlers_.equal_range(label);
    // The handlers run after the erase, so window(label) already gives null inside them. One that
    // opens a new window keeps the loop running, as windows_ is then no longer empty below.
    for (auto it = first; it != last; ++it) it->second();
    if (windows_.empty() && gtk_main_level() > 0) gtk_main_quit();
  }

  // Returning FALSE leaves the decision to WebKit's default; TRUE means that it was settled here.
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
    // Must come before the cast below: a response decision is not a navigation decision and has no
    // action to read.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A redirect does not count as the user's act, even when a click started the navigation.
    const bool gesture = webkit_navigation_action_is_user_gesture(action) &&
                         !webkit_navigation_action_is_redirect(action);
    auto* host = static_cast<WebKitGtkHost*>(self);
    const auto* origin =
        static_cast<const char*>(g_object_get_data(G_OBJECT(view), kViewOriginKey));
    switch (judge_navigation(uri, origin ? origin : "", gesture)) {
      case NavigationVerdict::kStay:
        // The program opens no window of its own pages beside the ones it made.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        break;
      case NavigationVerdict::kOpenOutside:
        if (host->schemes_.handlers.open_outside) host->schemes_.handlers.open_outside(uri);
        break;
      case NavigationVerdict::kRefuse:
        // Only the scheme is logged, so the rest of the address stays out of the log: anything
        // starting with https: appears as "(https:)".
        common::log(common::LogLevel::kWarn,
                    "refused a navigation out of the app (" + uri.substr(0, uri.find(':')) + ":)");
        break;
    }
    // Addresses opened outside, refused ones and new-window requests for the app's own pages all
    // end here, and the view stays where it is.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void on_view_close(WebKitWebView* view, gpointer) {
    // Destroying the toplevel emits "destroy", so the usual cleanup in window_destroyed follows.
    gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self) {
    auto* host = static_cast<WebKitGtkHost*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, host->options_.program_name.c_str());
    // Parts that sscanf cannot read keep their zero: "1.4" gives 1, 4, 0.
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(host->options_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
  }

  // The session drives the main window's view; it never opens windows of its own.
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self) {
    auto* host = static_cast<WebKitGtkHost*>(self);
    auto found = host->windows_.find("main");
    // Without a "main" window the first label in map order is used; null tells the session that
    // there is no view to drive.
    if (found == host->windows_.end()) {
      if (host->windows_.empty()) return nullptr;
      found = host->windows_.begin();
    }
    return found->second->view();
  }

  // The order of these members matters. Destruction runs from the bottom up, so windows_ goes
  // before the context, and schemes_, which the scheme handlers read, goes after it.
  WebHostOptions options_;
  webkitgtk::SchemeContext schemes_;
  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> user_content_;
  std::map<std::string, std::unique_ptr<GtkHostWindow>, std::less<>> windows_;
  std::multimap<std::string, std::function<void()>> destroy_handlers_;
  // Guards pending_ alone.
  std::mutex pending_mutex_;
  std::vector<std::function<void()>> pending_;
  int exit_code_ = 0;
};

}  // namespace

bool init_toolkit() {
  // Fails when no display can be opened, for instance in a session without a desktop.
  if (!gtk_init_check(nullptr, nullptr)) return false;
  // GTK has set the user's locale; the video library refuses to run unless numbers are written
  // the C way. Set here, on the main thread before any worker exists, because setlocale is
  // process-wide and not safe beside other threads.
  std::setlocale(LC_NUMERIC, "C");
  return true;
}

std::unique_ptr<WebHost> make_web_host(WebHostOptions options, WebHostHandlers handlers) {
  return std::make_unique<WebKitGtkHost>(std::move(options), std::move(handlers));
}

// The cast is unchecked: it and the ones below rely on the window or host having been made by this
// backend.
GtkOverlay* gtk_overlay_of(HostWindow& window) {
  return static_cast<GtkHostWindow&>(window).overlay();
}
WebKitWebView* web_view_of(HostWindow& window) {
  return static_cast<GtkHostWindow&>(window).view();
}
WebKitWebContext* web_context_of(WebHost& host) {
  return static_cast<WebKitGtkHost&>(host).context();
}
WebKitUserContentManager* user_content_of(WebHost& host) {
  return static_cast<WebKitGtkHost&>(host).user_content();
}
// Gives a view made elsewhere the same navigation rule, with an origin that may differ from the
// app's own.
void keep_on_origin(WebHost& host, WebKitWebView* view, std::string_view origin) {
  static_cast<WebKitGtkHost&>(host).keep_on_origin(view, origin);
}
void blend_over_gl_content(WebHost& host, HostWindow& window) {
  static_cast<WebKitGtkHost&>(host).blend_over_gl_content(window);
}

}  // namespace orvane::platform

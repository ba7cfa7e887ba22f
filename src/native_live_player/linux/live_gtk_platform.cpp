/*
 * Shows live TV in a GTK window by stacking a GL area for the video and a transparent web view for
 * the controls over the app's page. A worker thread drives it through waiting or queued calls to
 * the main thread, where the widgets live. prepare_surface has to come first, since present and
 * create_player fail without a surface, and a player has to be destroyed before the platform that
 * owns its surface. Overlay messages travel back through the action queue, presses on the video
 * through a separate pointer queue.
 */
#include "native_live_player/linux/live_gtk_platform.hpp"

#include <dlfcn.h>
#include <epoxy/gl.h>
#include <mpv/render_gl.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <vector>

#include "common/poisonable_mutex.hpp"
#include "native_live_player/forwarding_live_player.hpp"
#include "native_live_player/linux/mpv_player.hpp"
#include "native_live_player/linux/surface_rect.hpp"
#include "native_live_player/live_action_queue.hpp"
#include "platform/web_host_gtk.hpp"

namespace orvane::native_live_player {
namespace {

using platform::WebHost;

// The name is written in three places that have to agree: here for registering the handler, in the
// channel script, and in the detail of the script-message-received signal. With a mismatch the
// page's messages would not arrive.
constexpr const char* kOverlayHandler = "orvaneLiveOverlay";
// Served under the app's scheme in development builds too, whose pages come from a server.
constexpr const char* kOverlayOrigin = "orvane://localhost";
constexpr const char* kOverlayPage = "orvane://localhost/windows-live-overlay.html";

// The overlay page talks to the player through the message channel of the page object it was
// written for (window.chrome.webview): postMessage sends the message as JSON text, and the
// player's state arrives as "message" events whose data is the state object. A state that
// arrives before the page listens is kept for its first listener.
constexpr const char* kOverlayChannelScript = R"js((() => {
  const handler = window.webkit.messageHandlers.orvaneLiveOverlay;
  const listeners = new Set();
  let waiting = null;
  const webview = {
    postMessage(message) { handler.postMessage(JSON.stringify(message)); },
    addEventListener(type, listener) {
      if (type !== "message") return;
      listeners.add(listener);
      if (waiting) {
        const event = waiting;
        waiting = null;
        queueMicrotask(() => listener(event));
      }
    },
    removeEventListener(type, listener) { if (type === "message") listeners.delete(listener); },
  };
  window.chrome = Object.assign(window.chrome || {}, { webview });
  Object.defineProperty(window, "__orvaneLiveOverlayDeliver", {
    value(text) {
      const event = { data: JSON.parse(text) };
      if (listeners.size === 0) waiting = event;
      for (const listener of listeners) listener(event);
    },
  });
})();)js";

// Returned by prepare_surface both when the host has no window and when the host itself is gone.
const std::string kWindowNotFound = "main Windows window not found";

// What a press on the surface leaves for the worker: presses and releases of the left button
// in the surface's coordinates, written on the main thread and taken by the worker.
struct SurfacePointerEvent {
  bool down = false;
  int x = 0;
  int y = 0;
};

// One queue for the whole process, made on first use, so the button handler needs no pointer to
// the platform object that reads it.
common::PoisonableMutex<std::vector<SurfacePointerEvent>>& pointer_queue() {
  static common::PoisonableMutex<std::vector<SurfacePointerEvent>> queue;
  return queue;
}

// Swaps the queue for an empty one under the lock, so an event is handed out once. If the lock is
// refused, the answer is the same as for no events.
std::vector<SurfacePointerEvent> take_surface_pointer_events() {
  auto queue = pointer_queue().lock();
  if (!queue) return {};
  return std::exchange(**queue, {});
}

// Runs `work` on the main thread and waits for its answer; none when the host has gone.
template <class Work>
auto call_on_main(LiveHostLink& link, Work work)
    -> std::optional<std::invoke_result_t<Work&, WebHost&>> {
  using Result = std::invoke_result_t<Work&, WebHost&>;
  // The promise is shared because the posted task is stored as a std::function, which must be
  // copyable, and because the task may still sit in the queue after this function has given up
  // waiting. Calling this from the main thread would block the very loop that has to run the work.
  auto promise = std::make_shared<std::promise<Result>>();
  auto answer = promise->get_future();
  if (!link.post([promise, work = std::move(work)](WebHost& host) mutable {
        promise->set_value(work(host));
      })) {
    return std::nullopt;
  }
  // Once the main loop has ended, calls still queued never run: a cut link stops the wait.
  while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (link.is_cut()) return std::nullopt;
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {
    // The host went away with the call still queued.
    return std::nullopt;
  }
}

// Entry points looked up in the libmpv that the player loaded. The decltype expressions take only
// the function types from the header, so this file needs no link-time reference to the functions.
struct RenderApi {
  decltype(&::mpv_render_context_create) create = nullptr;
  decltype(&::mpv_render_context_free) free = nullptr;
  decltype(&::mpv_render_context_render) render = nullptr;
  decltype(&::mpv_render_context_set_update_callback) set_update_callback = nullptr;
};

// Gives libmpv the addresses of GL functions. RTLD_NOLOAD yields a handle only for a library that
// is already in the process, so this follows what is loaded and brings in nothing new. The two
// lookups are resolved once, on the first call; GLX is asked first and EGL only when GLX was not
// found.
void* gl_proc_address(void*, const char* name) {
  using GlxLookup = void* (*)(const unsigned char*);
  using EglLookup = void* (*)(const char*);
  static const auto glx = [] {
    void* gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    return gl ? reinterpret_cast<GlxLookup>(dlsym(gl, "glXGetProcAddressARB")) : nullptr;
  }();
  static const auto egl = [] {
    void* lib = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    return lib ? reinterpret_cast<EglLookup>(dlsym(lib, "eglGetProcAddress")) : nullptr;
  }();
  if (glx) return glx(reinterpret_cast<const unsigned char*>(name));
  if (egl) return egl(name);
  return nullptr;
}

// The video surface and its overlay; main thread only, except `armed`, which the worker reads.
struct GtkSurface {
  GtkOverlay* owner = nullptr;
  std::string owner_label;
  // The player made the owner window full screen and gives it back as it found it.
  bool took_fullscreen = false;
  // Holds a reference of its own, taken in create_surface, so the pointer stays valid even if the
  // window destroys the widget first.
  GtkWidget* area = nullptr;
  // Held without a reference; on_overlay_destroy sets it to null when the widget goes, and the
  // next present then builds a new view.
  GtkWidget* overlay_view = nullptr;
  bool overlay_loaded = false;
  // Only the newest state is kept while the page loads, as a later one replaces it whole.
  std::optional<std::string> undelivered_state;
  RenderApi api;
  // Null while no player is attached; on_render then paints black.
  mpv_render_context* render = nullptr;
  // True only while a preview rectangle is showing. It is atomic because the main thread sets it
  // in place_surface while the worker reads it in take_preview_press.
  std::atomic<bool> armed = false;

  ~GtkSurface() {
    // The render context goes first, while the area and its GL context still exist. The area's
    // handlers are then disconnected so that destroying the widget does not call back into this
    // half-destroyed object.
    free_render();
    if (overlay_view) gtk_widget_destroy(overlay_view);
    if (area) {
      g_signal_handlers_disconnect_by_data(area, this);
      gtk_widget_destroy(area);
      g_object_unref(area);
    }
  }

  // Reached from unrealize, destroy, the player's end and the destructor, in whatever order they
  // come; the null check makes every call after the first do nothing. The GL context is made
  // current because libmpv releases its GL objects in the context that is current.
  void free_render() {
    if (!render) return;
    if (area && gtk_widget_get_realized(area)) gtk_gl_area_make_current(GTK_GL_AREA(area));
    api.free(render);
    render = nullptr;
  }

  void deliver(std::string state) {
    if (!overlay_view) return;
    if (!overlay_loaded) {
      undelivered_state = std::move(state);
      return;
    }
    // The state travels as a named argument of the function, not as part of the script text, so
    // quotes or line breaks in a programme title need no escaping.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "state", "s", state.c_str());
    webkit_web_view_call_async_javascript_function(
        WEBKIT_WEB_VIEW(overlay_view), "window.__orvaneLiveOverlayDeliver(state);", -1,
        g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void hide(WebHost& host) {
    // The widgets are hidden but kept, so the next present can reuse the area and the loaded
    // overlay page.
    armed = false;
    if (area) gtk_widget_hide(area);
    hide_overlay();
    restore_owner(host);
  }

  // Full screen the picture covers the monitor, so the owner window does too.
  void fill_monitor(WebHost& host) {
    platform::HostWindow* window = host.window(owner_label);
    // A window that was already full screen is left alone and not marked as taken. If the user had
    // it full screen before playback, restore_owner later finds the flag false and leaves it full
    // screen.
    if (!window || took_fullscreen || window->is_fullscreen()) return;
    window->set_fullscreen(true);
    took_fullscreen = true;
  }
  void restore_owner(WebHost& host) {
    // The flag is cleared before the window is looked up, so repeated calls do nothing and a
    // window that has gone does not leave it set.
    if (!std::exchange(took_fullscreen, false)) return;
    if (platform::HostWindow* window = host.window(owner_label)) window->set_fullscreen(false);
  }
  void show_overlay(WebHost& host) {
    if (!overlay_view) return;
    if (platform::HostWindow* window = host.window(owner_label)) {
      platform::blend_over_gl_content(host, *window);
    }
    gtk_widget_show(overlay_view);
    // Key presses then go to the overlay page and not to the app's page beneath it.
    gtk_widget_grab_focus(overlay_view);
  }
  void hide_overlay() {
    if (overlay_view) gtk_widget_hide(overlay_view);
  }
};

gboolean on_render(GtkGLArea* area, GdkGLContext*, gpointer data) {
  auto* surface = static_cast<GtkSurface*>(data);
  if (!surface->render) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return TRUE;
  }
  GLint framebuffer = 0;
  // GtkGLArea draws into a framebuffer of its own, so the one bound now is asked for; assuming 0
  // would miss it.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
  // GTK sizes are in logical units while GL wants device pixels: an area of 640 by 360 at scale 2
  // needs a target of 1280 by 720. The final 0 leaves the internal format unspecified.
  mpv_opengl_fbo target{static_cast<int>(framebuffer),
                        gtk_widget_get_allocated_width(GTK_WIDGET(area)) * scale,
                        gtk_widget_get_allocated_height(GTK_WIDGET(area)) * scale, 0};
  // GL counts rows from the bottom, so without the flip the picture would stand on its head.
  int flip = 1;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                               {MPV_RENDER_PARAM_FLIP_Y, &flip},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  surface->api.render(surface->render, params);
  return TRUE;
}

// The GL context goes with the realized widget: the render context has to go first.
void on_unrealize(GtkWidget*, gpointer data) { static_cast<GtkSurface*>(data)->free_render(); }

void on_area_destroy(GtkWidget*, gpointer data) {
  auto* surface = static_cast<GtkSurface*>(data);
  surface->free_render();
}

gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer) {
  // Other buttons are passed on with FALSE. For the left button, GDK's extra double and triple
  // click events are swallowed but not queued, since the plain presses that make up the click have
  // been delivered already.
  if (event->button != 1) return FALSE;
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
  if (auto queue = pointer_queue().lock()) {
    (*queue)->push_back({event->type == GDK_BUTTON_PRESS, static_cast<int>(event->x),
                         static_cast<int>(event->y)});
  }
  return TRUE;
}

gboolean queue_render(gpointer area) {
  gtk_gl_area_queue_render(GTK_GL_AREA(area));
  // Removes the source after one run; on_mpv_update adds a new one for the next frame.
  return G_SOURCE_REMOVE;
}

// Called by libmpv on its own threads when a new frame is due.
void on_mpv_update(void* area) {
  // The callback must not call back into libmpv or touch GTK from this thread, so it only queues a
  // redraw. The reference keeps the area alive until the idle call has run, and g_object_unref
  // then drops it.
  g_idle_add_full(G_PRIORITY_DEFAULT, queue_render, g_object_ref(area), g_object_unref);
}

void on_overlay_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // The channel script sends JSON text, so a value that is not a string did not come through its
  // postMessage and is ignored.
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  auto action = decode_live_action(text);
  g_free(text);
  // What does not decode is not one of the player's actions; it is dropped without a word.
  if (action) push_live_action(std::move(*action));
}

void on_overlay_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* surface = static_cast<GtkSurface*>(data);
  if (event != WEBKIT_LOAD_FINISHED) {
    // A new load replaces the page and its listeners, so states are held back again until that
    // load finishes.
    if (event == WEBKIT_LOAD_STARTED) surface->overlay_loaded = false;
    return;
  }
  // Has to be set before deliver is called below, which would otherwise just store the state
  // again.
  surface->overlay_loaded = true;
  if (auto state = std::exchange(surface->undelivered_state, std::nullopt)) {
    surface->deliver(std::move(*state));
  }
}

void on_overlay_destroy(GtkWidget*, gpointer data) {
  static_cast<GtkSurface*>(data)->overlay_view = nullptr;
}

GtkWidget* create_overlay_view(WebHost& host, GtkSurface& surface) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, kOverlayHandler);
  g_signal_connect(content, "script-message-received::orvaneLiveOverlay",
                   G_CALLBACK(on_overlay_message), nullptr);
  // Injected at document start so that window.chrome.webview exists before the page's own scripts
  // look for it. Handler and script are both in place before the page is loaded further down.
  WebKitUserScript* script = webkit_user_script_new(
      kOverlayChannelScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            platform::web_context_of(host), "user-content-manager",
                                            content, nullptr));
  // The view holds its own reference to the content manager from here on.
  g_object_unref(content);
  g_object_set_data(G_OBJECT(view), platform::kLiveOverlayViewKey, GINT_TO_POINTER(1));
  platform::keep_on_origin(host, WEBKIT_WEB_VIEW(view), kOverlayOrigin);
  // Zero alpha lets the video below show wherever the page paints nothing.
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_overlay_load), &surface);
  g_signal_connect(view, "destroy", G_CALLBACK(on_overlay_destroy), &surface);
  gtk_overlay_add_overlay(surface.owner, view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), kOverlayPage);
  gtk_widget_hide(view);
  return view;
}

nlohmann::json program_of(const std::optional<std::string>& channel_id,
                          const std::optional<std::string>& title,
                          const std::optional<std::string>& description,
                          const std::optional<double>& start, const std::optional<double>& stop) {
  // Without a title there is no programme, and the page gets null in place of an object. With the
  // title "News", a start of 100 and nothing else, the result has start 100, stop 0, a null
  // description and an empty channel_id if that is missing too.
  if (!title) return nullptr;
  return {{"channel_id", channel_id.value_or("")},
          {"title", *title},
          {"description", description ? nlohmann::json(*description) : nlohmann::json(nullptr)},
          {"start", start ? nlohmann::json(*start) : nlohmann::json(0)},
          {"stop", stop ? nlohmann::json(*stop) : nlohmann::json(0)}};
}

// The state the overlay page follows; written with its members sorted by key.
std::string overlay_state(const NativeLivePlaybackRequest& r,
                          const std::optional<std::string>& attempt_id,
                          const NativeLiveControlsState* controls, bool show_overlay) {
  // Missing text is written as null, so the key is still present in the state.
  const auto text_or_null = [](const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
  };
  nlohmann::json history = nlohmann::json::array();
  // Json values cross over to nlohmann's type as text: written out, then parsed again.
  for (const auto& item : r.history) history.push_back(nlohmann::json::parse(Json(item).dump()));
  nlohmann::json state{
      {"attemptId", text_or_null(attempt_id)},
      {"playlistId", text_or_null(r.playlist_id)},
      {"channel",
       {{"id", r.channel_id.value_or("")},
        {"name", r.channel_name.value_or(r.title)},
        {"streamIcon", text_or_null(r.poster)}}},
      {"currentProgram", program_of(r.channel_id, r.program_title, r.program_description,
                                    r.program_start, r.program_stop)},
      {"nextProgram", program_of(r.channel_id, r.next_program_title,
                                 r.next_program_description, r.next_program_start,
                                 r.next_program_stop)},
      {"isFavorite", r.is_favorite.value_or(false)},
      {"canToggleFavorite", r.can_toggle_favorite.value_or(false)},
      {"history", std::move(history)},
      {"liveControls",
       controls ? nlohmann::json::parse(Json(*controls).dump()) : nlohmann::json(nullptr)},
      {"showOverlay", show_overlay},
  };
  // Bytes that are not valid UTF-8 are replaced here; the default handler would throw on them.
  return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// In preview mode request.bounds must be set, as it is dereferenced without a check; present
// refuses such a request beforehand. Bounds that leave nothing visible are not an error: the area
// is hidden and the call succeeds.
std::expected<void, std::string> place_surface(GtkSurface& surface,
                                               const NativeLivePlaybackRequest& request) {
  GtkWidget* area = surface.area;
  if (!area) return std::unexpected(std::string("failed to create the native live-TV video surface"));
  if (request.mode == NativeLiveSurfaceMode::preview) {
    GtkWidget* owner = GTK_WIDGET(surface.owner);
    if (!gtk_widget_get_realized(owner)) {
      return std::unexpected(std::string("failed to read the owner window bounds"));
    }
    const SurfaceRect client{0, 0, gtk_widget_get_allocated_width(owner),
                             gtk_widget_get_allocated_height(owner)};
    const auto rect = surface_rect_in_client(client, *request.bounds);
    if (!rect) {
      surface.armed = false;
      gtk_widget_hide(area);
      return {};
    }
    surface.armed = true;
    gtk_widget_set_halign(area, GTK_ALIGN_START);
    gtk_widget_set_valign(area, GTK_ALIGN_START);
    // With start alignment the margins act as coordinates: a rectangle at x 10, y 20 of 200 by 100
    // sits 10 from the left and 20 from the top of the overlay.
    gtk_widget_set_margin_start(area, rect->x);
    gtk_widget_set_margin_top(area, rect->y);
    gtk_widget_set_size_request(area, rect->width, rect->height);
  } else {
    surface.armed = false;
    gtk_widget_set_halign(area, GTK_ALIGN_FILL);
    gtk_widget_set_valign(area, GTK_ALIGN_FILL);
    gtk_widget_set_margin_start(area, 0);
    gtk_widget_set_margin_top(area, 0);
    // Undoes an earlier preview's fixed size, so that the fill alignment alone decides the size.
    gtk_widget_set_size_request(area, -1, -1);
  }
  gtk_widget_show(area);
  return {};
}

// The player, with its render context into the surface: the context is freed on the main
// thread before libmpv is destroyed.
class RenderedPlayer final : public ForwardingLivePlayer {
 public:
  RenderedPlayer(std::unique_ptr<MpvPlayer> player, std::shared_ptr<LiveHostLink> link,
                 GtkSurface* surface)
      : ForwardingLivePlayer(std::move(player)), link_(std::move(link)), surface_(surface) {}
  // This body runs before the base class destroys inner_, and the call waits for its answer, so
  // the context is gone by the time libmpv is torn down.
  ~RenderedPlayer() override {
    const auto freed = call_on_main(*link_, [surface = surface_](WebHost&) {
      surface->free_render();
      return true;
    });
    // libmpv must not be destroyed while a render context into it lives, and with the main
    // loop gone the context can no longer be freed where its GL context is: the player is then
    // left to the process's end, which is near.
    if (!freed) static_cast<void>(inner_.release());
  }

 private:
  std::shared_ptr<LiveHostLink> link_;
  // Not owned: the surface belongs to GtkLivePlatform, which has to outlive this player.
  GtkSurface* surface_;
};

class GtkLivePlatform final : public LivePlatform {
 public:
  explicit GtkLivePlatform(std::shared_ptr<LiveHostLink> link) : link_(std::move(link)) {}
  ~GtkLivePlatform() override {
    if (surface_) {
      // ~GtkSurface destroys widgets, so it has to run on the main thread. The window is given
      // back first, while the surface still knows its label.
      call_on_main(*link_, [surface = surface_](WebHost& host) {
        surface->restore_owner(host);
        delete surface;
        return true;
      });
    }
  }

  std::expected<void, std::string> prepare_surface() override {
    auto prepared = call_on_main(*link_, [this](WebHost& host) -> std::expected<void, std::string> {
      platform::HostWindow* owner = host.window("main");
      if (!owner) {
        // With no window labelled "main", the first label that still leads to a window is taken.
        for (const auto& label : host.window_labels()) {
          if ((owner = host.window(label))) break;
        }
      }
      if (!owner) return std::unexpected(kWindowNotFound);
      // Later calls keep the surface and the owner chosen the first time.
      if (!surface_) surface_ = create_surface(platform::gtk_overlay_of(*owner), owner->label());
      return {};
    });
    return prepared ? *prepared : std::unexpected(kWindowNotFound);
  }

  std::expected<void, std::string> present(const NativeLivePlaybackRequest& request,
                                           const std::optional<std::string>& attempt_id) override {
    if (request.mode == NativeLiveSurfaceMode::preview && !request.bounds) {
      return std::unexpected(std::string("Windows native preview requires surface bounds"));
    }
    auto presented = call_on_main(
        *link_, [this, &request, &attempt_id](WebHost& host) -> std::expected<void, std::string> {
          if (!surface_ || !surface_->area) {
            return std::unexpected(std::string("failed to create the native live-TV video surface"));
          }
          if (auto placed = place_surface(*surface_, request); !placed) return placed;
          if (!surface_->overlay_view) {
            surface_->overlay_loaded = false;
            surface_->overlay_view = create_overlay_view(host, *surface_);
          }
          // Sent before the overlay is shown. A freshly created view is still loading, so the
          // state waits there for on_overlay_load. The null controls reset liveControls until
          // update_controls sends some.
          surface_->deliver(overlay_state(request, attempt_id, nullptr, true));
          // A preview leaves the controls to the app's page, so a switch from full playback hides
          // the overlay and gives the window back.
          if (request.mode == NativeLiveSurfaceMode::preview) {
            surface_->hide_overlay();
            surface_->restore_owner(host);
          } else {
            surface_->fill_monitor(host);
            surface_->show_overlay(host);
          }
          return {};
        });
    if (!presented) return std::unexpected(std::string("Windows composition overlay could not be shown"));
    return *presented;
  }

  void update_controls(const NativeLivePlaybackRequest& request,
                       const std::optional<std::string>& attempt_id,
                       const NativeLiveControlsState& controls) override {
    if (!surface_) return;
    // The state is built here on the worker, so the queued task holds its own text and no
    // reference to the arguments. Nothing waits for it, and showOverlay is false, unlike in
    // present.
    link_->post([surface = surface_, state = overlay_state(request, attempt_id, &controls, false)](
                    WebHost&) mutable { surface->deliver(std::move(state)); });
  }

  void hide() override {
    if (!surface_) return;
    // Cleared at once, not just in the queued task, so take_preview_press stops reporting presses
    // before the main thread has hidden the area.
    surface_->armed = false;
    link_->post([surface = surface_](WebHost& host) { surface->hide(host); });
  }

  std::expected<std::unique_ptr<LivePlayer>, std::string> create_player(
      std::uint64_t token) override {
    std::error_code error;
    // The runtime is looked for beside the executable: a program at /opt/tv/bin/app uses
    // /opt/tv/bin/libmpv, whatever the working directory.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected("failed to resolve Windows resources: " + error.message());
    const auto runtime = program.parent_path() / "libmpv";
    if (!std::filesystem::is_regular_file(runtime / "runtime.json", error)) {
      return std::unexpected(std::string("bundled libmpv runtime is unavailable"));
    }
    auto player = create_mpv_player(runtime, token, MpvVideoOutput::render_api);
    if (!player) return std::unexpected(std::move(player.error()));
    RenderApi api{
        reinterpret_cast<decltype(api.create)>((*player)->symbol("mpv_render_context_create")),
        reinterpret_cast<decltype(api.free)>((*player)->symbol("mpv_render_context_free")),
        reinterpret_cast<decltype(api.render)>((*player)->symbol("mpv_render_context_render")),
        reinterpret_cast<decltype(api.set_update_callback)>(
            (*player)->symbol("mpv_render_context_set_update_callback")),
    };
    // Checked together before any is called, so a library lacking one of them is refused before a
    // render context exists.
    if (!api.create || !api.free || !api.render || !api.set_update_callback) {
      return std::unexpected(std::string("bundled libmpv is missing a required API"));
    }
    mpv_handle* handle = (*player)->handle();
    // The GL context belongs to the main thread, so the attaching happens there. A cut link, a
    // missing surface and a failed attach all end in the same error below.
    auto attached = call_on_main(*link_, [this, api, handle](WebHost&) {
      return surface_ && surface_->area && attach_render(*surface_, api, handle);
    });
    if (!attached || !*attached) return std::unexpected(std::string("libmpv failed to initialize"));
    return std::make_unique<RenderedPlayer>(std::move(*player), link_, surface_);
  }

  bool take_preview_press() override {
    bool pressed = false;
    // The queue is emptied even when the surface is not armed, so a press made during full
    // playback cannot count later as a preview press. Several presses between two calls count as
    // one.
    for (const auto& event : take_surface_pointer_events()) pressed = pressed || event.down;
    return pressed && surface_ && surface_->armed;
  }

  void emit(std::string_view event, const Json& payload) override { link_->emit(event, payload); }

 private:
  static GtkSurface* create_surface(GtkOverlay* owner, std::string owner_label) {
    auto* surface = new GtkSurface;
    surface->owner = owner;
    surface->owner_label = std::move(owner_label);
    GtkWidget* area = gtk_gl_area_new();
    // One reference for the surface and one for the container: gtk_overlay_add_overlay below takes
    // over the floating reference of the new widget.
    surface->area = GTK_WIDGET(g_object_ref(area));
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(area, "render", G_CALLBACK(on_render), surface);
    g_signal_connect(area, "unrealize", G_CALLBACK(on_unrealize), surface);
    g_signal_connect(area, "destroy", G_CALLBACK(on_area_destroy), surface);
    g_signal_connect(area, "button-press-event", G_CALLBACK(on_button), surface);
    g_signal_connect(area, "button-release-event", G_CALLBACK(on_button), surface);
    // The overlay view is added later, in present, and so lies above the video.
    gtk_overlay_add_overlay(owner, area);
    gtk_widget_hide(area);
    return surface;
  }

  static bool attach_render(GtkSurface& surface, const RenderApi& api, mpv_handle* handle) {
    GtkGLArea* area = GTK_GL_AREA(surface.area);
    // Realizing creates the GL context even while the area is still hidden, so a player can be
    // attached before the first present.
    gtk_widget_realize(surface.area);
    gtk_gl_area_make_current(area);
    if (gtk_gl_area_get_error(area)) return false;
    mpv_opengl_init_params gl{gl_proc_address, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (api.create(&surface.render, handle, params) < 0) {
      surface.render = nullptr;
      return false;
    }
    // Stored before the update callback is set, because on_render and free_render call libmpv
    // through this copy.
    surface.api = api;
    api.set_update_callback(surface.render, on_mpv_update, surface.area);
    return true;
  }

  std::shared_ptr<LiveHostLink> link_;
  // Made and destroyed on the main thread; the worker reads only its `armed` flag.
  GtkSurface* surface_ = nullptr;
};

}  // namespace

bool LiveHostLink::post(std::function<void(platform::WebHost&)> task) {
  // The lock is held across the hand-over, so cut cannot take the host away between the check and
  // its use.
  std::lock_guard guard(lock_);
  if (!host_) return false;
  platform::WebHost* host = host_;
  host->post([host, task = std::move(task)] { task(*host); });
  return true;
}

void LiveHostLink::emit(std::string_view event, const common::Json& payload) {
  std::lock_guard guard(lock_);
  // Once the link is cut, events are dropped silently.
  if (app_) (void)app_->emit(event, payload);
}

// Waits for a post or emit in progress, and later ones find null, so the host and the application
// can be destroyed after it returns. A call_on_main still waiting notices within about 50
// milliseconds.
void LiveHostLink::cut() {
  std::lock_guard guard(lock_);
  host_ = nullptr;
  app_ = nullptr;
}

bool LiveHostLink::is_cut() {
  std::lock_guard guard(lock_);
  return host_ == nullptr;
}

// Touches no GTK objects, so the worker may call it; the first widget is made in prepare_surface.
std::unique_ptr<LivePlatform> make_gtk_live_platform(std::shared_ptr<LiveHostLink> link) {
  return std::make_unique<GtkLivePlatform>(std::move(link));
}

}  // namespace orvane::native_live_player

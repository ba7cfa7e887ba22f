#pragma once

// The window host: windows with a web view each, the program's URL schemes, the IPC endpoint and
// native-to-page events. This header is all the shell sees of GTK and WebKit.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
};

struct WindowSpec {
  std::string label;
  std::string title;
  std::string url;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  Rgba background;
};

struct WebHostOptions {
  // The name a WebDriver session sees as the browser's name.
  std::string program_name;
  std::string version;
  std::filesystem::path data_folder;
  std::filesystem::path cache_folder;
  // Served by the asset protocol: regular files inside this folder only.
  std::filesystem::path downloads_folder;
  // Lets WebKitWebDriver drive the main web view. Off in normal runs.
  bool automation = false;
  bool developer_extras = false;
  // Whether the windows' pages draw through GL. Where GL runs in software they are painted on
  // the CPU instead: the GL path first compiles its shaders (seconds of an empty window on a first
  // launch) and then recomposites the whole window for each frame of any animation.
  bool gl_pages = true;
  // Run in every frame at document start, before the page's own scripts, in this order.
  std::vector<std::string> user_scripts;
  // The origin of the program's own pages ("orvane://localhost"). The windows' views never leave
  // it, and only views on it hear native events.
  std::string app_origin;
};

// One call that a page made on the IPC endpoint. The window and web view labels and the origin
// come from the host, never from the page.
struct IpcCall {
  std::string command;
  std::string body;
  bool bytes_payload = false;
  std::string window_label;
  std::string webview_label;
  std::string origin;
};

// Answers one IPC call exactly once, from any thread. Dropping it unanswered rejects the call.
class IpcReply {
 public:
  struct State;
  explicit IpcReply(std::shared_ptr<State> state);
  IpcReply(IpcReply&&) noexcept;
  IpcReply& operator=(IpcReply&&) noexcept;
  IpcReply(const IpcReply&) = delete;
  IpcReply& operator=(const IpcReply&) = delete;
  ~IpcReply();

  void succeed(std::string json);
  void fail(std::string json);

 private:
  void answer(bool ok, std::string json);
  std::shared_ptr<State> state_;
};

struct PageAsset {
  std::string mime_type;
  std::string bytes;
  std::optional<std::string> content_security_policy;
};

struct WebHostHandlers {
  // Serves orvane://localhost/<path>; nullopt answers "not found".
  std::function<std::optional<PageAsset>(std::string_view path)> page;
  // Serves the same origin to the live player's overlay web view, when set: a found asset with
  // "Cache-Control: no-store" and no page policy, anything else a plain 404.
  std::function<std::optional<PageAsset>(std::string_view path)> overlay_page;
  // Runs on the main thread for every IPC call.
  std::function<void(IpcCall, IpcReply)> ipc;
  // A web or mail link the user followed out of the app, for the desktop's opener; runs on the
  // main thread and must not block it.
  std::function<void(std::string uri)> open_outside;
};

struct Size {
  int width = 0;
  int height = 0;
};

struct Position {
  int x = 0;
  int y = 0;
};

// A window of the host; main thread only. Sizes and positions are logical pixels.
class HostWindow {
 public:
  virtual ~HostWindow() = default;
  virtual const std::string& label() const = 0;
  virtual std::string title() const = 0;
  virtual Size inner_size() const = 0;
  virtual Size outer_size() const = 0;
  virtual Position inner_position() const = 0;
  virtual Position outer_position() const = 0;
  virtual double scale_factor() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_dark_theme() const = 0;
  virtual void set_decorations(bool on) = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual void toggle_maximize() = 0;
  // Asks the window to close, as its close button does.
  virtual void close() = 0;
  virtual void destroy() = 0;
};

class WebHost {
 public:
  virtual ~WebHost() = default;

  virtual HostWindow& create_window(const WindowSpec& spec) = 0;
  virtual HostWindow* window(std::string_view label) = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  // Runs on the main thread once the window has been destroyed.
  virtual void on_window_destroyed(std::string_view label, std::function<void()> handler) = 0;

  // Delivers an event to the page of every window showing the app's origin, in the order of the
  // calls, from any thread.
  // The payload is JSON text; it reaches the page as an argument, never as script text.
  virtual void emit(std::string event, std::string json_payload) = 0;
  // Runs the task on the main thread, in order with emit.
  virtual void post(std::function<void()> task) = 0;

  // Runs the main loop until the last window has closed or quit is called; answers the exit code.
  virtual int run() = 0;
  virtual void quit(int exit_code) = 0;
};

// Initialises GTK (false when no display can be opened) and makes the WebKitGTK host.
std::unique_ptr<WebHost> make_web_host(WebHostOptions options, WebHostHandlers handlers);
bool init_toolkit();

}  // namespace orvane::platform

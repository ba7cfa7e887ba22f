// The overlay web view of the live player in a real window host: the state reaches the page
// through its message channel and the page's messages reach the action queue.

#include "native_live_player/linux/live_gtk_platform.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "native_live_player/live_action_queue.hpp"
#include "platform/web_host_gtk.hpp"

namespace orvane::native_live_player {
namespace {

// Answers every state with an action that carries what the page saw; the first two messages
// are not actions and must be dropped.
constexpr const char* kEchoOverlay = R"html(<!doctype html>
<html><body style="background: transparent"><script>
const channel = window.chrome.webview;
channel.postMessage({action: "Guide"});
channel.postMessage("guide");
channel.addEventListener("message", ({data: state}) => {
  if (state.liveControls) {
    channel.postMessage({action: "select-audio-track", attemptId: state.attemptId,
                         trackId: state.liveControls.audioTracks[0].id});
  } else {
    channel.postMessage({action: "guide", attemptId: state.attemptId,
                         sourceChannelId: state.channel.id + "|" + state.channel.name,
                         sourcePlaylistId: JSON.stringify([Object.keys(state), state.currentProgram,
                                                           state.nextProgram, state.history])});
  }
});
</script></body></html>)html";

// Presses the left button on the video surface, as the window system would deliver it.
void press_surface(platform::WebHost& host) {
  GtkWidget* area = nullptr;
  GList* children = gtk_container_get_children(
      GTK_CONTAINER(platform::gtk_overlay_of(*host.window("main"))));
  for (GList* child = children; child; child = child->next) {
    if (GTK_IS_GL_AREA(child->data)) area = GTK_WIDGET(child->data);
  }
  g_list_free(children);
  ASSERT_TRUE(area);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.button = 1;
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
    event->button.x = 5;
    event->button.y = 5;
    gtk_widget_event(area, event);
    gdk_event_free(event);
  }
}

// The page's first answer waits for a web process to start, which on a loaded machine takes
// far longer than on a quiet one.
std::optional<NativeLiveAction> wait_for_action() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto action = take_live_action()) return action;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return take_live_action();
}

// Whether a process started by this one still runs (an ended one not yet reaped does not).
bool a_child_process_runs() {
  const std::string parent = std::to_string(getpid());
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    std::ifstream stat(entry->path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (command) state ppid ...": the command may itself hold spaces and parentheses.
    const auto command_end = line.rfind(')');
    if (command_end == std::string::npos) continue;
    std::istringstream rest(line.substr(command_end + 1));
    char state = 0;
    std::string ppid;
    rest >> state >> ppid;
    if (ppid == parent && state != 'Z' && state != 'X') return true;
  }
  return false;
}

// WebKit's web and network processes outlive the host by a moment and write in its data and
// cache folders until they end; the main loop runs meanwhile for what the host's end left queued.
bool wait_for_child_processes_to_end() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (a_child_process_runs()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(GtkLivePlatform, TheOverlayPageFollowsTheStateAndPostsActions) {
  if (!platform::init_toolkit()) GTEST_SKIP() << "needs a display";
  const auto home = std::filesystem::temp_directory_path() /
                    ("orvane-live-gtk-" + std::to_string(getpid()));
  std::filesystem::create_directories(home / "downloads");
  shell::App app(shell::AppFolders{home / "config", home / "data", home / "cache"});
  auto host = platform::make_web_host(
      {.program_name = "orvane-live-test", .data_folder = home / "data",
       .cache_folder = home / "cache", .downloads_folder = home / "downloads",
       .app_origin = "orvane://localhost"},
      {.page = [](std::string_view) -> std::optional<platform::PageAsset> {
         return platform::PageAsset{"text/html", "<!doctype html><p>main</p>"};
       },
       .overlay_page = [](std::string_view path) -> std::optional<platform::PageAsset> {
         if (path == "/windows-live-overlay.html") return platform::PageAsset{"text/html", kEchoOverlay};
         return std::nullopt;
       },
       .ipc = [](platform::IpcCall, platform::IpcReply) {}});
  host->create_window({.label = "main", .title = "main", .url = "orvane://localhost/index.html",
                       .width = 800, .height = 600});
  auto link = std::make_shared<LiveHostLink>(*host, app);
  while (take_live_action()) {
  }

  std::thread worker([&] {
    auto live = make_gtk_live_platform(link);
    EXPECT_TRUE(live->prepare_surface());
    NativeLivePlaybackRequest request{.url = "http://127.0.0.1/a.ts",
                                      .title = "Red",
                                      .channel_id = "c1",
                                      .playlist_id = "p1",
                                      .program_title = "News",
                                      .program_start = 100,
                                      .history = {{"p1", "c2", "Blue", "2", {}}}};
    EXPECT_TRUE(live->present(request, "windows-attempt-1"));

    auto action = wait_for_action();
    ASSERT_TRUE(action);
    EXPECT_EQ(encode_live_action(*action).dump(),
              R"({"action":"guide","attemptId":"windows-attempt-1","sourcePlaylistId":)"
              R"("[[\"attemptId\",\"canToggleFavorite\",\"channel\",\"currentProgram\",)"
              R"(\"history\",\"isFavorite\",\"liveControls\",\"nextProgram\",\"playlistId\",)"
              R"(\"showOverlay\"],{\"channel_id\":\"c1\",\"description\":null,\"start\":100,)"
              R"(\"stop\":0,\"title\":\"News\"},null,[{\"channelId\":\"c2\",\"name\":\"Blue\",)"
              R"(\"number\":\"2\",\"playlistId\":\"p1\"}]]","sourceChannelId":"c1|Red"})");

    NativeLiveControlsState controls{.attempt_id = "windows-attempt-1"};
    controls.audio_tracks.push_back({"audio:7", "Main", "eng", true});
    live->update_controls(request, "windows-attempt-1", controls);
    action = wait_for_action();
    ASSERT_TRUE(action);
    EXPECT_EQ(encode_live_action(*action).dump(),
              R"({"action":"select-audio-track","attemptId":"windows-attempt-1","trackId":"audio:7"})");
    EXPECT_FALSE(take_live_action());  // the two malformed messages were dropped

    auto preview = request;
    preview.mode = NativeLiveSurfaceMode::preview;
    EXPECT_EQ(live->present(preview, "windows-attempt-1").error(),
              "Windows native preview requires surface bounds");
    const auto press = [&] {
      std::promise<void> pressed;
      host->post([&] {
        press_surface(*host);
        pressed.set_value();
      });
      pressed.get_future().wait();
    };
    preview.bounds = NativeLiveSurfaceBounds{10, 10, 200, 100, 800, 600};
    EXPECT_TRUE(live->present(preview, "windows-attempt-1"));
    press();
    EXPECT_TRUE(live->take_preview_press());
    EXPECT_FALSE(live->take_preview_press());  // one press counts once
    // Hidden (no visible rectangle) or full screen, the surface is not armed.
    preview.bounds = NativeLiveSurfaceBounds{0, 0, 0, 100, 800, 600};
    EXPECT_TRUE(live->present(preview, "windows-attempt-1"));
    EXPECT_FALSE(live->take_preview_press());
    EXPECT_TRUE(live->present(request, "windows-attempt-1"));
    press();
    EXPECT_FALSE(live->take_preview_press());
    live->hide();
  });
  // The worker's thread waits on the main loop; the loop runs until the worker is done.
  std::thread([&] {
    worker.join();
    host->post([&] { host->quit(0); });
  }).detach();
  host->run();
  link->cut();
  host.reset();
  ASSERT_TRUE(wait_for_child_processes_to_end()) << "the web processes never ended";
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace orvane::native_live_player

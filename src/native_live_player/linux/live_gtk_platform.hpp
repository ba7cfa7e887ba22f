#pragma once

// The live player's platform on Linux: the video surface is a GL area stacked above the main
// window's web view, libmpv renders into it through its render API, and the control overlay is
// a transparent web view above the video. GTK objects live on the main thread; the worker
// reaches them through posted calls.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/json_reader.hpp"
#include "native_live_player/live_platform.hpp"
#include "platform/web_host.hpp"
#include "shell_base/app.hpp"

namespace orvane::native_live_player {

// The worker's way to the window host and the application: both belong to the shell's run and
// go away when it ends, so the link is cut before they do and later calls find nothing.
class LiveHostLink {
 public:
  LiveHostLink(platform::WebHost& host, shell::App& app) : host_(&host), app_(&app) {}
  // Runs the task on the main thread; false once the link is cut.
  bool post(std::function<void(platform::WebHost&)> task);
  void emit(std::string_view event, const common::Json& payload);
  void cut();
  bool is_cut();

 private:
  std::mutex lock_;
  platform::WebHost* host_;
  shell::App* app_;
};

std::unique_ptr<LivePlatform> make_gtk_live_platform(std::shared_ptr<LiveHostLink> link);

}  // namespace orvane::native_live_player

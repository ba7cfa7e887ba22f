#pragma once

#include <filesystem>

namespace orvane::platform {

// Whether `dri_folder` holds a GPU render node this process can open.
bool render_node_available(const std::filesystem::path& dri_folder);

// WebKit's DMA-BUF renderer draws through a GPU render node. Without one it renders in software
// and shows the first page seconds after the older renderer would (under Xvfb: about 4 s against
// 1.2 s from launch to the first pixels), so where no render node can be opened the older renderer
// is chosen. A choice already in the environment stands. Sets an environment variable, so it runs
// before the program starts any thread.
void choose_web_renderer(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace orvane::platform

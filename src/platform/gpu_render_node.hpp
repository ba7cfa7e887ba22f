#pragma once

#include <filesystem>

namespace orvane::platform {

// Whether `dri_folder` holds a GPU render node this process can open: without one, GL runs in
// software on the CPU.
bool gpu_render_node_opens(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace orvane::platform

/*
 * Turns WebKit's DMA-BUF renderer off through an environment variable when no render node can be
 * opened. The probe tries the renderD entries until one opens for reading and writing, so a node
 * without permission counts as absent.
 */
#include "platform/web_renderer_choice.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace orvane::platform {

bool render_node_available(const std::filesystem::path& dri_folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(dri_folder, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->path().filename().string().starts_with("renderD")) continue;
    const int node = ::open(it->path().c_str(), O_RDWR | O_CLOEXEC);
    if (node >= 0) {
      ::close(node);
      return true;
    }
  }
  return false;
}

void choose_web_renderer(const std::filesystem::path& dri_folder) {
  constexpr const char* kSetting = "WEBKIT_DISABLE_DMABUF_RENDERER";
  // Any existing value counts as a choice, even "0" or an empty one, and the folder is then not
  // probed.
  if (std::getenv(kSetting) != nullptr || render_node_available(dri_folder)) return;
  ::setenv(kSetting, "1", 0);
}

}  // namespace orvane::platform

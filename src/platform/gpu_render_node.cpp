/*
 * Finds out whether a GPU can be used by really opening the renderD entries of the folder until
 * one succeeds, so permissions count as well as presence.
 */
#include "platform/gpu_render_node.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace orvane::platform {

bool gpu_render_node_opens(const std::filesystem::path& dri_folder) {
  // A missing folder sets this instead of throwing, which ends the loop at once and answers false.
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

}  // namespace orvane::platform

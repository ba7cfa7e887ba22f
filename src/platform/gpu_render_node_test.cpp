/*
 * Checks the render node probe against a temporary folder of ordinary files, which will do because
 * the probe looks only at the name and at whether open succeeds. Each case builds the folder,
 * probes it and removes it again.
 */
#include "platform/gpu_render_node.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

struct NodeCase {
  const char* what;
  std::vector<const char*> nodes;
  // When false, the node files lose all permissions, so the name still matches but opening fails.
  bool readable;
  bool opens;
};

TEST(GpuRenderNode, OpensOnlyARenderNodeThisProcessMayUse) {
  const NodeCase cases[] = {
      {"no nodes at all", {}, true, false},
      {"a display node alone renders nothing", {"card0"}, true, false},
      {"a render node", {"card0", "renderD128"}, true, true},
      {"a render node without permission", {"renderD128"}, false, false},
  };
  for (const auto& c : cases) {
    if (!c.readable && ::geteuid() == 0) continue;  // root opens any node
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path dri = fs::temp_directory_path() / ("orvane-dri-" + std::to_string(::getpid()));
    fs::create_directories(dri);
    for (const char* node : c.nodes) {
      std::ofstream(dri / node).put('\0');
      if (!c.readable) ::chmod((dri / node).c_str(), 0);
    }
    EXPECT_EQ(gpu_render_node_opens(dri), c.opens) << c.what;
    fs::remove_all(dri);
  }
  EXPECT_FALSE(gpu_render_node_opens(fs::temp_directory_path() / "orvane-no-such-dri")) << "no folder";
}

}  // namespace
}  // namespace orvane::platform

/*
 * Runs the renderer choice against a temporary folder of ordinary files and reads the result back
 * from the process environment. The fixture clears the variable before and after each test,
 * because the whole process shares it and a leftover value would pass for the user's choice.
 */
#include "platform/web_renderer_choice.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

class WebRendererChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    dri_ = fs::temp_directory_path() / ("orvane-dri-" + std::to_string(::getpid()));
    fs::create_directories(dri_);
    ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  }
  void TearDown() override {
    fs::remove_all(dri_);
    ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  }
  void add_node(const char* name) { std::ofstream(dri_ / name).put('\0'); }
  static const char* setting() { return std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"); }

  fs::path dri_;
};

TEST_F(WebRendererChoice, KeepsTheDmaBufRendererOnlyWhereARenderNodeOpens) {
  EXPECT_FALSE(render_node_available(dri_ / "missing"));
  add_node("card0");  // a display node alone renders nothing for the web process
  EXPECT_FALSE(render_node_available(dri_));
  choose_web_renderer(dri_);
  ASSERT_NE(setting(), nullptr);
  EXPECT_STREQ(setting(), "1");

  ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  // The variable had to be cleared first: with "1" still set, the next choice would return early
  // and leave it there.
  add_node("renderD128");
  EXPECT_TRUE(render_node_available(dri_));
  choose_web_renderer(dri_);
  EXPECT_EQ(setting(), nullptr);
}

TEST_F(WebRendererChoice, LeavesTheUsersOwnChoiceAlone) {
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "0", 1);
  // The folder is empty, so the probe alone would lead to "1"; the "0" survives only because a
  // value is already set.
  choose_web_renderer(dri_);
  EXPECT_STREQ(setting(), "0");
}

}  // namespace
}  // namespace orvane::platform

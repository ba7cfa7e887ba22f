/*
 * Checks that a build runs on a second thread with at least the promised stack and hands its
 * result back, and that a throwing build ends the process with code 101 and its message on
 * standard error.
 */
#include "shell/context_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>

namespace orvane::shell {
namespace {

TEST(ContextThreadTest, BuildsOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack_size = 0;
  const auto caller = pthread_self();
  bool other_thread = false;
  const std::string built = build_on_context_thread<std::string>([&] {
    other_thread = !pthread_equal(caller, pthread_self());
    // Read from inside the build, since the attributes must describe the thread that runs it;
    // pthread_getattr_np fills attr, which then has to be destroyed.
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack_size);
    pthread_attr_destroy(&attr);
    return std::string("context");
  });
  EXPECT_EQ(built, "context");
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack_size, kContextThreadStackSize);
}

TEST(ContextThreadDeathTest, AFailedBuildExitsWith101) {
  EXPECT_EXIT(build_on_context_thread<int>(
                  []() -> int { throw std::logic_error("malformed built-in value"); }),
              ::testing::ExitedWithCode(101),
              "the generated application context failed during its creation: malformed "
              "built-in value");
}

}  // namespace
}  // namespace orvane::shell

/*
 * Runs a piece of work on a thread with its own stack size and waits for it to finish. The outcome
 * travels back in a ThreadWork on the caller's stack, which stays valid because the caller joins
 * before reading it. A failure ends the process with status 101.
 */
#include "shell/context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace orvane::shell {
namespace {

struct ThreadWork {
  const std::function<void()>* work;
  std::string failure;
  bool failed = false;
};

void* context_thread_main(void* data) {
  auto* state = static_cast<ThreadWork*>(data);
  pthread_setname_np(pthread_self(), "orvane-context");
  // An exception leaving a thread's start function would terminate the process, so it is recorded
  // here and reported after the join.
  try {
    (*state->work)();
  } catch (const std::exception& e) {
    state->failed = true;
    state->failure = e.what();
  } catch (...) {
    state->failed = true;
    state->failure = "unknown failure";
  }
  return nullptr;
}

// pthread calls return their error number instead of setting errno, so it is passed in.
[[noreturn]] void stop(const char* message, int error) {
  std::fprintf(stderr, "%s: %s\n", message, std::strerror(error));
  std::exit(101);
}

}  // namespace

void run_on_context_thread(const std::function<void()>& work) {
  ThreadWork state{&work, {}, false};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (int rc = pthread_attr_setstacksize(&attr, kContextThreadStackSize); rc != 0) {
    stop("unable to create thread with 8MiB stack", rc);
  }
  pthread_t thread;
  if (int rc = pthread_create(&thread, &attr, context_thread_main, &state); rc != 0) {
    stop("unable to create thread with 8MiB stack", rc);
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (state.failed) {
    std::fprintf(stderr, "the generated application context failed during its creation: %s\n",
                 state.failure.c_str());
    std::fflush(stderr);
    // Unlike std::exit, this skips static destructors and atexit handlers.
    std::_Exit(101);
  }
}

}  // namespace orvane::shell

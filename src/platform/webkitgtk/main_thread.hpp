#pragma once

#include <functional>

namespace orvane::platform::webkitgtk {

// Runs the task on the GTK main loop, later, even when called there: tasks queued from the main
// thread in the middle of other work never overtake it.
void run_on_main(std::function<void()> task);

}  // namespace orvane::platform::webkitgtk

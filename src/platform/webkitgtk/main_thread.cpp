#include "platform/webkitgtk/main_thread.hpp"

#include <glib.h>

#include <memory>

namespace orvane::platform::webkitgtk {

void run_on_main(std::function<void()> task) {
  using Task = std::function<void()>;
  // GLib owns the task until it has run; the destroy notify frees it.
  auto owned = std::make_unique<Task>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned.release(), [](gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); });
}

}  // namespace orvane::platform::webkitgtk

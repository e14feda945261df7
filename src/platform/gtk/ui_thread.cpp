/*
 * Remembers which thread runs the event loop, checks callers against it and queues tasks for it
 * through GLib's idle sources.
 */
#include "platform/gtk/ui_thread.hpp"

#include <glib.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace morvane::gtk {

namespace {
// The default id matches no running thread, so before claim_ui_thread() every assert_ui_thread()
// aborts. Atomic because workers read it too.
std::atomic<std::thread::id> ui_thread_id{};
}

void claim_ui_thread() {
  ui_thread_id = std::this_thread::get_id();
}

bool on_ui_thread() {
  return std::this_thread::get_id() == ui_thread_id.load();
}

void assert_ui_thread() {
  if (!on_ui_thread()) {
    g_critical("event-loop-only call made from another thread");
    std::abort();
  }
}

void post_to_ui(std::function<void()> task) {
  // GLib carries only a pointer, so the task lives on the heap until the source's destroy notify
  // deletes it.
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        // Nothing may unwind through the main loop; the task's own caller reports failures.
        from_c([data] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace morvane::gtk

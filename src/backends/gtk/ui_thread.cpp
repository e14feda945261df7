#include "backends/gtk/ui_thread.hpp"

#include <glib.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace morvane::backends::gtk {

namespace {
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

namespace {

// Tasks travel through a queue of the program's own; GLib's idle source only says when to take
// the next one. The hand-over then happens under a lock that the thread sanitizer can see, which
// GLib's own locks (futexes) are not.
struct UiQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  bool ended = false;
};

UiQueue& ui_queue() {
  static auto* queue = new UiQueue;  // never destroyed: workers may post while the program exits
  return *queue;
}

}  // namespace

void post_to_ui(std::function<void()> task) {
  auto& queue = ui_queue();
  {
    std::unique_lock lock(queue.mutex);
    if (queue.ended) {
      lock.unlock();
      // Dropped here, with no lock held: whatever it owns goes now (a waiting worker's promise
      // among them).
      task = nullptr;
      return;
    }
    queue.tasks.push_back(std::move(task));
  }
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer) -> gboolean {
        std::function<void()> next;
        {
          auto& tasks = ui_queue();
          std::lock_guard lock(tasks.mutex);
          if (tasks.tasks.empty()) return G_SOURCE_REMOVE;
          next = std::move(tasks.tasks.front());
          tasks.tasks.pop_front();
        }
        // Nothing may unwind through the main loop; the task's own caller reports failures.
        from_c([&] { next(); });
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void end_ui_queue() {
  std::deque<std::function<void()>> dropped;
  {
    auto& queue = ui_queue();
    std::lock_guard lock(queue.mutex);
    queue.ended = true;
    dropped.swap(queue.tasks);
  }
  // Destroyed unrun, with no lock held: a task's captures may post again, which is dropped too.
  dropped.clear();
}

}  // namespace morvane::backends::gtk

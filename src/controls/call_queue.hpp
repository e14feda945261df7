// The calls a window's page has waiting for a worker: served one at a time, in the order they
// came, and never more than a few at once.
//
// A page can call far faster than its calls are read: ten thousand pushes of 60 KiB each, read on
// the thread that delivers them (the event loop on WebKitGTK and on WebView2), kept every window
// from drawing or taking input for minutes. Calls of a queued command are therefore read and run
// on the worker pool, and what one window may have waiting is bounded, so a flood costs the
// delivering thread a refusal per call and the program's memory a handful of calls.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/services.hpp"

namespace morvane::controls {

class CallQueue : public std::enable_shared_from_this<CallQueue> {
 public:
  // Calls of one window that may be waiting or running at once. A page pushes its reminder list
  // every 30 s and awaits each push; a page with this many still unanswered is flooding.
  static constexpr std::size_t kMaxPerWindow = 8;

  // Queues `job` behind the window's earlier calls and returns true, or returns false, and keeps
  // nothing, when kMaxPerWindow of that window's calls are already waiting or running. The job
  // runs on a worker of `executor`, alone among its window's jobs; it answers its call itself,
  // since an exception it lets out is swallowed.
  // Threads: any; returns at once.
  [[nodiscard]] bool submit(platform::Executor& executor, std::string_view window,
                            std::function<void()> job);

  // The calls of `window` waiting or running. Threads: any.
  [[nodiscard]] std::size_t pending(std::string_view window) const;

 private:
  struct Lane {
    std::deque<std::function<void()>> jobs;  // the front one runs, or is about to
  };

  void run_front(platform::Executor& executor, const std::string& window);

  // Held only to take a job from a lane or give one back, never while a job runs.
  mutable std::mutex mutex_;
  std::map<std::string, Lane, std::less<>> lanes_;
};

}  // namespace morvane::controls

#include "controls/call_queue.hpp"

#include <utility>

namespace morvane::controls {

bool CallQueue::submit(platform::Executor& executor, std::string_view window,
                       std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    auto lane = lanes_.find(window);
    if (lane == lanes_.end()) {
      lane = lanes_.emplace(std::string(window), Lane{}).first;
    } else if (lane->second.jobs.size() >= kMaxPerWindow) {
      return false;
    }
    lane->second.jobs.push_back(std::move(job));
    // A lane that had a job already has a worker on its way to it.
    if (lane->second.jobs.size() > 1) return true;
  }
  try {
    executor.spawn([self = shared_from_this(), &executor, name = std::string(window)] {
      self->run_front(executor, name);
    });
  } catch (...) {
    // No worker will come for the lane: it must not stay full of a job that never runs.
    std::lock_guard lock(mutex_);
    lanes_.erase(lanes_.find(window));
    throw;
  }
  return true;
}

std::size_t CallQueue::pending(std::string_view window) const {
  std::lock_guard lock(mutex_);
  const auto lane = lanes_.find(window);
  return lane == lanes_.end() ? 0 : lane->second.jobs.size();
}

// One job per task, so that a window with calls waiting does not keep a worker from everything
// else the pool has to do.
void CallQueue::run_front(platform::Executor& executor, const std::string& window) {
  while (true) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      job = std::move(lanes_.at(window).jobs.front());
    }
    // The lane must move on whatever the job does; a job that throws has answered nothing, and
    // its own caller is the one to have guarded against that.
    try {
      job();
    } catch (...) {
    }
    {
      std::lock_guard lock(mutex_);
      auto lane = lanes_.find(window);
      lane->second.jobs.pop_front();
      if (lane->second.jobs.empty()) {
        lanes_.erase(lane);
        return;
      }
    }
    try {
      executor.spawn(
          [self = shared_from_this(), &executor, window] { self->run_front(executor, window); });
      return;
    } catch (...) {
      // No other worker will come for the lane, so this one goes on with it.
    }
  }
}

}  // namespace morvane::controls

// Work handed to the thread that made the mailbox, from any thread, and timers on that thread:
// a hidden message-only window of its own. Work posted after the mailbox is gone, or still
// queued when it goes, is dropped without running, so work may refer to the mailbox's owner.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>

namespace morvane::backends::win32 {

class LoopMailbox {
 public:
  // Threads: the event-loop thread, which the work then runs on.
  LoopMailbox();
  ~LoopMailbox();
  LoopMailbox(const LoopMailbox&) = delete;
  LoopMailbox& operator=(const LoopMailbox&) = delete;

  // A poster that outlives the mailbox: runs `work` on the loop's thread, at once when called
  // there, later otherwise; never once the mailbox is gone. Threads: any.
  using Post = std::function<void(std::function<void()> work)>;
  [[nodiscard]] Post poster() const;

  // Runs `work` on the loop's thread once the work under way there (an event handler of the web
  // view's, say) has returned, unless the mailbox goes first. Threads: the loop's only.
  void later(std::function<void()> work);

  // Runs `work` once on the loop's thread after `delay`, unless the mailbox goes first.
  // Threads: the loop's only.
  void after(std::chrono::milliseconds delay, std::function<void()> work);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace morvane::backends::win32

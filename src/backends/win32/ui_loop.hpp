// The thread that owns the program's hidden window: the tray icon's messages, the hot key and the
// tray menu all arrive at a window, and are handled on the thread that made it. Other threads hand
// their work to it with run() or post(), as the GTK backend does with its main loop. In the
// program that thread is the entry point's, whose message loop is the event loop (kCallingThread);
// a loop of its own (kOwnThread) serves where no program runs one, as in the services' tests.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/error.hpp"

namespace morvane::backends::win32 {

class UiLoop {
 public:
  using MessageHandler = std::function<void(WPARAM, LPARAM)>;

  enum class Home {
    kOwnThread,      // a thread of its own, started and served here
    kCallingThread,  // the constructing thread, whose caller then calls run_messages()
  };

  // Makes the hidden window (and, for kOwnThread, starts the thread serving it); started() says
  // whether that worked.
  explicit UiLoop(Home home = Home::kOwnThread);
  // Ends the loop and waits for its thread. Threads: any but the loop's for kOwnThread; the
  // loop's own for kCallingThread.
  ~UiLoop();
  UiLoop(const UiLoop&) = delete;
  UiLoop& operator=(const UiLoop&) = delete;

  [[nodiscard]] std::expected<void, platform::Error> started() const;
  // Threads: any; null once the loop has ended.
  [[nodiscard]] HWND window() const { return window_.load(); }
  [[nodiscard]] bool on_loop_thread() const {
    return std::this_thread::get_id() == loop_thread_.load();
  }
  // Ends the process when called off the loop's thread: a window, its menus and its hot keys
  // belong to the thread that made it, and a call from another thread goes wrong silently, or
  // waits for ever, long before anything crashes.
  void assert_loop_thread() const;

  // Runs `work`, which answers with a std::expected<T, platform::Error>, on the loop's thread
  // and returns its answer: at once when called there, otherwise after waiting for the loop. A
  // loop that has ended, or ends before it runs the work, answers with an error instead; the
  // work is then never run. Threads: any.
  template <class Work>
  auto run(Work&& work) -> decltype(work()) {
    using Answer = decltype(work());
    if (on_loop_thread()) return work();
    // Shared by the copies of the posted function: the last one gone answers the caller, even
    // when the loop drops it unrun.
    struct Carried {
      explicit Carried(Work&& given) : work(std::forward<Work>(given)) {}
      Carried(const Carried&) = delete;
      Carried& operator=(const Carried&) = delete;
      ~Carried() {
        if (!answered) answer.set_value(std::unexpected(platform::Error{"the loop has ended"}));
      }
      std::decay_t<Work> work;
      std::promise<Answer> answer;
      bool answered = false;
    };
    auto carried = std::make_shared<Carried>(std::forward<Work>(work));
    auto result = carried->answer.get_future();
    if (!post([carried] {
          try {
            carried->answer.set_value(carried->work());
          } catch (...) {
            carried->answer.set_exception(std::current_exception());
          }
          carried->answered = true;
        })) {
      return std::unexpected(platform::Error{"the services' loop is not running"});
    }
    carried.reset();
    return result.get();
  }

  // Queues `work` to run on the loop's thread, even when called there. False when the loop has
  // ended or the queue refused it; work queued when the loop ends is dropped unrun. Threads: any.
  [[nodiscard]] bool post(std::function<void()> work);

  // Serves the window's messages, and every other window's of this thread, until quit() or the
  // window goes; returns quit()'s status. Threads: the loop's, for kCallingThread only.
  int run_messages();
  // Ends run_messages() with `status`. Threads: any.
  [[nodiscard]] bool quit(int status);
  // The loop will not be served again: from now on work is refused, and the work still queued is
  // dropped unrun, so that nobody waits for it. For kCallingThread, once run_messages() has
  // returned for the last time (a loop of its own ends so with its window). Threads: the loop's.
  void end();

  // The handler for `message` (WM_APP and above, a registered message, or WM_HOTKEY) sent to
  // window(); an empty one removes it. Threads: the loop's only.
  void on_message(UINT message, MessageHandler handler);

  // Runs `work` once on the loop's thread after `delay`, unless the loop ends or cancel() comes
  // first. The answer names it for cancel(); 0 when no timer could be set, and `work` will not
  // run. Threads (both): the loop's only (a window's timers belong to the thread that made it).
  [[nodiscard]] UINT_PTR after(std::chrono::milliseconds delay, std::function<void()> work);
  void cancel(UINT_PTR timer);

  // Why the system asked the program to end.
  enum class EndRequest {
    kClose,          // WM_CLOSE: taskkill without /F, or any program closing the window
    kSessionEnding,  // WM_ENDSESSION: the user signs out or the machine shuts down
  };
  // Called on the loop's thread when the window is asked to end. The window stays whatever the
  // handler does: the tray, the hot key and every post() need it until the program ends by
  // quit(). Without a handler such a request is ignored. Threads: the loop's only.
  void on_end_request(std::function<void(EndRequest)> handler);

 private:
  void make_window();
  void serve(std::promise<void>& ready);
  // Refuses work from now on and drops the work still queued. Threads: the loop's, once its
  // messages are no longer served.
  void end_posting();
  static LRESULT CALLBACK dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // Written by the loop's thread as it starts and ends, read by every thread that posts to it.
  std::atomic<HWND> window_{nullptr};
  std::atomic<std::thread::id> loop_thread_{};
  // The loop's thread only.
  std::map<UINT, MessageHandler> handlers_;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_ = 1;
  std::function<void(EndRequest)> on_end_request_;
  // Held while work is posted, so that none is queued once the loop has ended.
  std::mutex posting_mutex_;
  bool posting_ended_ = false;  // under posting_mutex_
  bool own_thread_ = false;
  std::thread thread_;
  platform::Error start_error_;
  bool start_failed_ = false;
};

// Messages of the loop's window; the tray's callback and the loop's own work.
inline constexpr UINT kRunMessage = WM_APP + 1;
inline constexpr UINT kTrayMessage = WM_APP + 2;
// The loop's own end, for kOwnThread: WM_CLOSE no longer destroys the window.
inline constexpr UINT kEndMessage = WM_APP + 3;

}  // namespace morvane::backends::win32

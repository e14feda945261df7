#include "backends/win32/ui_loop.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "backends/win32/win32_text.hpp"
#include "platform/common/c_boundary.hpp"

namespace morvane::backends::win32 {

namespace {
constexpr const wchar_t* kClassName = L"app.morvane.desktop.services";
}  // namespace

UiLoop::UiLoop(Home home) : own_thread_(home == Home::kOwnThread) {
  if (!own_thread_) {
    make_window();
    return;
  }
  std::promise<void> ready;
  auto made = ready.get_future();
  thread_ = std::thread([this, &ready] { serve(ready); });
  made.wait();
}

UiLoop::~UiLoop() {
  HWND window = window_.load();
  if (!own_thread_) {
    end_posting();
    if (window != nullptr) DestroyWindow(window);
    window_ = nullptr;
    return;
  }
  if (window != nullptr) PostMessageW(window, kEndMessage, 0, 0);
  thread_.join();
}

std::expected<void, platform::Error> UiLoop::started() const {
  if (start_failed_) return std::unexpected(start_error_);
  return {};
}

void UiLoop::assert_loop_thread() const {
  if (!on_loop_thread()) {
    std::fputs("window-thread-only call made from another thread\n", stderr);
    std::abort();
  }
}

void UiLoop::on_message(UINT message, MessageHandler handler) {
  assert_loop_thread();
  if (!handler) {
    handlers_.erase(message);
    return;
  }
  handlers_[message] = std::move(handler);
}

UINT_PTR UiLoop::after(std::chrono::milliseconds delay, std::function<void()> work) {
  assert_loop_thread();
  HWND window = window_.load();
  if (window == nullptr) return 0;
  const UINT_PTR id = next_timer_++;
  const auto ms = std::clamp<long long>(delay.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  if (SetTimer(window, id, static_cast<UINT>(ms), nullptr) == 0) return 0;
  timers_.emplace(id, std::move(work));
  return id;
}

void UiLoop::cancel(UINT_PTR timer) {
  assert_loop_thread();
  if (timers_.erase(timer) == 0) return;
  if (HWND window = window_.load()) KillTimer(window, timer);
}

void UiLoop::on_end_request(std::function<void(EndRequest)> handler) {
  assert_loop_thread();
  on_end_request_ = std::move(handler);
}

bool UiLoop::post(std::function<void()> work) {
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  {
    // PostMessageW only queues, so the lock is never held across a wait.
    std::lock_guard lock(posting_mutex_);
    HWND window = window_.load();
    if (posting_ended_ || window == nullptr) return false;
    if (!PostMessageW(window, kRunMessage, 0, reinterpret_cast<LPARAM>(owned.get()))) return false;
  }
  // The loop's window owns it now.
  static_cast<void>(owned.release());
  return true;
}

void UiLoop::end() {
  assert_loop_thread();
  end_posting();
}

void UiLoop::end_posting() {
  {
    std::lock_guard lock(posting_mutex_);
    if (posting_ended_) return;
    posting_ended_ = true;
  }
  HWND window = window_.load();
  if (window == nullptr) return;
  // Everything posted before the end is in this thread's queue by now; it is dropped unrun,
  // which answers whoever waits for it.
  MSG message;
  while (PeekMessageW(&message, window, kRunMessage, kRunMessage, PM_REMOVE) != FALSE) {
    const std::unique_ptr<std::function<void()>> dropped(
        reinterpret_cast<std::function<void()>*>(message.lParam));
  }
}

int UiLoop::run_messages() {
  assert_loop_thread();
  MSG message;
  BOOL got = FALSE;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return got == 0 ? static_cast<int>(message.wParam) : EXIT_FAILURE;
}

bool UiLoop::quit(int status) {
  return post([status] { PostQuitMessage(status); });
}

void UiLoop::make_window() {
  loop_thread_ = std::this_thread::get_id();
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = &UiLoop::dispatch;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = kClassName;
  // A second loop in one process finds the class already there.
  RegisterClassExW(&type);
  // A real top-level window, never shown: the tray menu must be owned by a window that can come
  // to the foreground, which a message-only window cannot.
  window_ = CreateWindowExW(0, kClassName, L"Morvane", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                            type.hInstance, this);
  if (window_.load() == nullptr) {
    start_error_ = system_error("no window for the services", GetLastError());
    start_failed_ = true;
  }
}

void UiLoop::serve(std::promise<void>& ready) {
  make_window();
  ready.set_value();
  if (start_failed_) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  end_posting();
  window_ = nullptr;
}

LRESULT CALLBACK UiLoop::dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Nothing may unwind into Windows: a handler or a piece of work that throws ends here, and the
  // loop goes on serving.
  return platform::common::from_c(LRESULT{0},
                                  [&] { return handle(window, message, wparam, lparam); });
}

LRESULT UiLoop::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* loop = reinterpret_cast<UiLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kRunMessage) {
    const std::unique_ptr<std::function<void()>> work(
        reinterpret_cast<std::function<void()>*>(lparam));
    (*work)();
    return 0;
  }
  if (message == kEndMessage && loop != nullptr && loop->own_thread_) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_TIMER && loop != nullptr) {
    KillTimer(window, wparam);
    const auto found = loop->timers_.find(wparam);
    if (found == loop->timers_.end()) return 0;
    auto work = std::move(found->second);
    loop->timers_.erase(found);
    work();
    return 0;
  }
  // Destroying the window would end the tray, the hot key and every later post() with it, while
  // the program went on without them: the request goes to the program, which ends in order.
  if (message == WM_CLOSE) {
    if (loop != nullptr && loop->on_end_request_) loop->on_end_request_(EndRequest::kClose);
    return 0;
  }
  if (message == WM_ENDSESSION) {
    if (wparam != FALSE && loop != nullptr && loop->on_end_request_) {
      loop->on_end_request_(EndRequest::kSessionEnding);
    }
    return 0;
  }
  if (message == WM_DESTROY) {
    // Work queued for the window is dropped while the window can still be asked for it.
    if (loop != nullptr) loop->end_posting();
    // The services' own thread ends with its window; the program's loop ends only by quit().
    if (loop != nullptr && loop->own_thread_) PostQuitMessage(0);
    return 0;
  }
  if (loop != nullptr) {
    if (const auto found = loop->handlers_.find(message); found != loop->handlers_.end()) {
      found->second(wparam, lparam);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace morvane::backends::win32

#include "backends/win32/loop_mailbox.hpp"

#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/common/c_boundary.hpp"

namespace morvane::backends::win32 {
namespace {

constexpr UINT kWorkMessage = WM_APP + 1;
constexpr wchar_t kClassName[] = L"MorvaneLoopMailbox";

}  // namespace

struct LoopMailbox::Shared {
  std::mutex mutex;
  HWND window = nullptr;  // null once the mailbox is gone; guarded by mutex
  DWORD thread = GetCurrentThreadId();
  std::deque<std::function<void()>> queue;  // guarded by mutex
  // The loop's thread only.
  std::map<UINT_PTR, std::function<void()>> timers;
  UINT_PTR next_timer = 1;

  void post(std::function<void()> work) {
    std::unique_lock lock(mutex);
    if (window == nullptr) return;
    if (GetCurrentThreadId() == thread) {
      lock.unlock();
      work();
      return;
    }
    queue.push_back(std::move(work));
    PostMessageW(window, kWorkMessage, 0, 0);
  }

  void run_queued() {
    std::deque<std::function<void()>> ready;
    {
      std::lock_guard lock(mutex);
      ready.swap(queue);
    }
    for (auto& work : ready) {
      // Work of a mailbox that went while earlier work ran is dropped, as promised.
      {
        std::lock_guard lock(mutex);
        if (window == nullptr) return;
      }
      work();
    }
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* shared = reinterpret_cast<Shared*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (shared != nullptr && message == kWorkMessage) {
      platform::common::from_c([&] { shared->run_queued(); });
      return 0;
    }
    if (shared != nullptr && message == WM_TIMER) {
      KillTimer(window, wparam);
      const auto found = shared->timers.find(wparam);
      if (found == shared->timers.end()) return 0;
      auto work = std::move(found->second);
      shared->timers.erase(found);
      platform::common::from_c([&] { work(); });
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
};

LoopMailbox::LoopMailbox() : shared_(std::make_shared<Shared>()) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &Shared::procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);  // fails harmlessly once the class exists
  HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                window_class.hInstance, nullptr);
  if (window != nullptr) {
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shared_.get()));
  }
  std::lock_guard lock(shared_->mutex);
  shared_->window = window;
}

LoopMailbox::~LoopMailbox() {
  HWND window = nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    window = std::exchange(shared_->window, nullptr);
    shared_->queue.clear();
  }
  shared_->timers.clear();
  if (window != nullptr) DestroyWindow(window);
}

LoopMailbox::Post LoopMailbox::poster() const {
  return [shared = shared_](std::function<void()> work) { shared->post(std::move(work)); };
}

void LoopMailbox::later(std::function<void()> work) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->window == nullptr) return;
  shared_->queue.push_back(std::move(work));
  PostMessageW(shared_->window, kWorkMessage, 0, 0);
}

void LoopMailbox::after(std::chrono::milliseconds delay, std::function<void()> work) {
  HWND window = nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    window = shared_->window;
  }
  if (window == nullptr) return;
  const UINT_PTR id = shared_->next_timer++;
  shared_->timers.emplace(id, std::move(work));
  SetTimer(window, id, static_cast<UINT>(delay.count()), nullptr);
}

}  // namespace morvane::backends::win32

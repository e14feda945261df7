/*
 * Runs one thread that owns a hidden window, and lets other threads hand it work through that
 * window's message queue. The constructor returns once the window exists or its creation has
 * failed, so started() has a settled answer from then on. post() sends a heap-allocated function
 * as a message; dispatch() runs it on the loop's thread and passes other messages to the handlers
 * registered for them. The destructor closes the window and joins the thread.
 */
#include "platform/win32/ui_loop.hpp"

#include <memory>

#include "platform/win32/win32_text.hpp"

namespace morvane::win32 {

namespace {
constexpr const wchar_t* kClassName = L"app.morvane.desktop.services";
}  // namespace

UiLoop::UiLoop() {
  std::promise<void> ready;
  auto made = ready.get_future();
  thread_ = std::thread([this, &ready] { serve(ready); });
  made.wait();
}

UiLoop::~UiLoop() {
  // WM_CLOSE leads through DefWindowProcW to WM_DESTROY and PostQuitMessage, which ends serve()
  // and lets the join return. A handler registered for WM_CLOSE would cut that chain.
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
  if (thread_.joinable()) thread_.join();
}

std::expected<void, platform::Error> UiLoop::started() const {
  if (start_failed_) return std::unexpected(start_error_);
  return {};
}

void UiLoop::on_message(UINT message, MessageHandler handler) {
  handlers_[message] = std::move(handler);
}

bool UiLoop::post(std::function<void()> work) {
  if (window_ == nullptr) return false;
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  // Until the message is queued, `owned` keeps the function, so a failed post frees it.
  if (!PostMessageW(window_, kRunMessage, 0, reinterpret_cast<LPARAM>(owned.get()))) return false;
  // The loop's window owns it now.
  static_cast<void>(owned.release());
  return true;
}

void UiLoop::serve(std::promise<void>& ready) {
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
  if (window_ == nullptr) {
    start_error_ = system_error("no window for the services", GetLastError());
    start_failed_ = true;
    ready.set_value();
    return;
  }
  ready.set_value();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  window_ = nullptr;
}

LRESULT CALLBACK UiLoop::dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Ties the window to the `this` given to CreateWindowExW. Messages sent before this one find a
  // null loop and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* loop = reinterpret_cast<UiLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kRunMessage) {
    // Takes back what post() released, so the function is freed after its one run.
    const std::unique_ptr<std::function<void()>> work(
        reinterpret_cast<std::function<void()>*>(lparam));
    (*work)();
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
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

}  // namespace morvane::win32

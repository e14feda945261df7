#include "backends/win32/single_instance.hpp"

#include <shellapi.h>

#include <filesystem>
#include <future>

#include "backends/win32/win32_text.hpp"
#include "platform/common/c_boundary.hpp"

namespace morvane::backends::win32 {

using platform::Error;
using platform::ErrorKind;
using Clock = std::chrono::steady_clock;

namespace {

// Marks a WM_COPYDATA as a launch of this program, not some other sender's data.
constexpr ULONG_PTR kLaunchTag = 0x4d564c31;  // "MVL1"
// Between asks while the running instance has no window yet; it only needs to make one.
constexpr auto kRetryPause = std::chrono::milliseconds(20);
// How long the mutex may stand with no window to take launches before it counts as held by
// something other than a running instance (which makes its window right after the mutex).
constexpr auto kWindowGrace = std::chrono::seconds(5);

std::wstring mutex_name(const std::string& identifier) {
  // "Local\": this session's namespace, so each signed-in user has an instance of their own.
  return L"Local\\" + widen(identifier) + L".instance";
}

std::wstring window_class(const std::string& identifier) {
  return widen(identifier) + L".instance";
}

}  // namespace

platform::common::Launch current_launch() {
  platform::common::Launch launch;
  int count = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count); argv != nullptr) {
    for (int i = 1; i < count; ++i) launch.args.push_back(narrow(argv[i]));
    LocalFree(argv);
  }
  std::error_code ec;
  launch.cwd = narrow(std::filesystem::current_path(ec).native());
  return launch;
}

InstanceGuard::InstanceGuard(std::string identifier, AllowForeground allow_foreground)
    : identifier_(std::move(identifier)), allow_foreground_(std::move(allow_foreground)) {
  if (!allow_foreground_) {
    allow_foreground_ = [](DWORD process_id) { AllowSetForegroundWindow(process_id); };
  }
}

InstanceGuard::~InstanceGuard() {
  release();
}

void InstanceGuard::release() {
  if (server_.joinable()) {
    PostMessageW(window_.load(), WM_CLOSE, 0, 0);
    server_.join();
  }
  if (mutex_ != nullptr) {
    CloseHandle(mutex_);
    mutex_ = nullptr;
  }
}

std::expected<InstanceGuard::Role, Error> InstanceGuard::claim(
    const platform::common::Launch& launch, std::chrono::milliseconds patience) {
  mutex_ = CreateMutexW(nullptr, FALSE, mutex_name(identifier_).c_str());
  if (mutex_ != nullptr && GetLastError() != ERROR_ALREADY_EXISTS) return Role::kPrimary;
  // Someone has the mutex, or an object of another kind stands under its name: a running
  // instance, or any other program of the user's. Only a window that takes the launch tells a
  // running instance; with none for kWindowGrace, this launch is the instance, and keeps its own
  // handle to the mutex, as the setup program waits for the mutex to be gone.

  const std::string message = platform::common::encode_launch(launch);
  COPYDATASTRUCT data{};
  data.dwData = kLaunchTag;
  data.cbData = static_cast<DWORD>(message.size());
  data.lpData = const_cast<char*>(message.data());
  const std::wstring type = window_class(identifier_);
  const auto started = Clock::now();
  const auto deadline = started + patience;
  bool window_seen = false;
  for (;;) {
    if (HWND running = FindWindowExW(HWND_MESSAGE, nullptr, type.c_str(), nullptr)) {
      window_seen = true;
      // Only the process that has the foreground (this one, just started by the user) may give
      // the right away, and only before it hands over: the running instance brings its window
      // forward while it takes the launch.
      if (DWORD process_id = 0; GetWindowThreadProcessId(running, &process_id) != 0) {
        allow_foreground_(process_id);
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      DWORD_PTR taken = FALSE;
      if (SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                              SMTO_ABORTIFHUNG | SMTO_BLOCK,
                              static_cast<UINT>(std::max<long long>(left.count(), 1)),
                              &taken) != 0 &&
          taken == TRUE) {
        if (mutex_ != nullptr) CloseHandle(mutex_);
        mutex_ = nullptr;
        return Role::kHandedOver;
      }
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      if (mutex_ != nullptr) CloseHandle(mutex_);
      mutex_ = nullptr;
      return std::unexpected(
          Error{"the running instance did not take the launch", ErrorKind::kTimedOut});
    }
    if (!window_seen && now - started >= kWindowGrace) return Role::kPrimary;
    std::this_thread::sleep_for(kRetryPause);
  }
}

std::expected<void, Error> InstanceGuard::serve(Deliver deliver) {
  deliver_ = std::move(deliver);
  std::promise<DWORD> made;
  auto result = made.get_future();
  server_ = std::thread([this, &made] {
    const std::wstring type = window_class(identifier_);
    WNDCLASSEXW kind{};
    kind.cbSize = sizeof kind;
    kind.lpfnWndProc = &InstanceGuard::receive;
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.lpszClassName = type.c_str();
    RegisterClassExW(&kind);
    window_ = CreateWindowExW(0, type.c_str(), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              kind.hInstance, this);
    if (window_.load() == nullptr) {
      made.set_value(GetLastError());
      return;
    }
    made.set_value(ERROR_SUCCESS);
    MSG message;
    // A message Windows failed to hand over (another program's oversized data, say) is lost on
    // its own; only the window's end stops the serving.
    for (BOOL got = 0; (got = GetMessageW(&message, nullptr, 0, 0)) != 0;) {
      if (got > 0) {
        DispatchMessageW(&message);
      } else if (window_.load() == nullptr || !IsWindow(window_.load())) {
        break;
      }
    }
  });
  if (const DWORD failed = result.get(); failed != ERROR_SUCCESS) {
    server_.join();
    return std::unexpected(system_error("no window for later launches", failed));
  }
  return {};
}

LRESULT CALLBACK InstanceGuard::receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Nothing may unwind into Windows: a delivery that throws answers the launch as not taken.
  return platform::common::from_c(LRESULT{FALSE},
                                  [&] { return handle(window, message, wparam, lparam); });
}

LRESULT InstanceGuard::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  if (message == WM_COPYDATA) {
    auto* guard = reinterpret_cast<InstanceGuard*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (guard == nullptr || data == nullptr || data->dwData != kLaunchTag) return FALSE;
    // Refused unread: no launch is larger.
    if (data->cbData > platform::common::kMaxLaunchBytes) return FALSE;
    auto launch = platform::common::decode_launch(
        {static_cast<const char*>(data->lpData), static_cast<std::size_t>(data->cbData)});
    if (!launch) return FALSE;
    if (guard->deliver_) guard->deliver_(std::move(*launch));
    return TRUE;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace morvane::backends::win32

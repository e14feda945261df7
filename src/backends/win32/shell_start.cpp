/*
 * Hands links and installers to ShellExecuteW through one helper that keeps COM initialised for
 * the length of the call. A link is opened on the calling thread, or posted when that thread is
 * the loop's own. An installer is first turned into a program and a parameter string, and a
 * failure there returns before the shell is asked.
 */
#include "backends/win32/shell_start.hpp"

#include <windows.h>
// After windows.h.
#include <objbase.h>
#include <shellapi.h>

#include <cstdint>

#include "backends/win32/ui_loop.hpp"
#include "backends/win32/win32_text.hpp"
#include "platform/common/windows_command_line.hpp"

namespace morvane::backends::win32 {

namespace {

// The shell may hand the work to a COM handler, which needs COM on this thread; the flags are
// those ShellExecute's documentation asks for.
class ComForShell {
 public:
  // S_FALSE, for a thread already initialised this way, counts as success and needs its own
  // CoUninitialize; RPC_E_CHANGED_MODE took no reference, so nothing is released.
  ComForShell()
      : initialised_(
            SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
  }
  ~ComForShell() {
    if (initialised_) CoUninitialize();
  }
  ComForShell(const ComForShell&) = delete;
  ComForShell& operator=(const ComForShell&) = delete;

 private:
  bool initialised_;
};

// ShellExecuteW's result is a number dressed as a handle: above 32 is success.
std::expected<void, platform::Error> shell_execute(const std::wstring& file,
                                                   const std::wstring& parameters, int show) {
  ComForShell com;
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", file.c_str(),
                    parameters.empty() ? nullptr : parameters.c_str(), nullptr, show);
  if (reinterpret_cast<std::intptr_t>(result) <= 32) {
    // The error code is read before com's destructor runs, as CoUninitialize could overwrite it.
    return std::unexpected(system_error("the shell could not start it", GetLastError()));
  }
  return {};
}

}  // namespace

ShellOpener::ShellOpener(Open open) : open_(std::move(open)) {
  if (!open_) {
    open_ = [](const std::wstring& url) { return shell_execute(url, {}, SW_SHOWNORMAL); };
  }
}

std::expected<void, platform::Error> ShellOpener::open(std::string_view url) {
  UiLoop* loop = loop_.load();
  if (loop == nullptr || !loop->on_loop_thread()) return open_(widen(url));
  // The work owns copies of the function and the widened URL, because the view's text may be gone
  // when it runs.
  if (!loop->post([open = open_, wide = widen(url)] { static_cast<void>(open(wide)); })) {
    return std::unexpected(platform::Error{"the services' loop is not running"});
  }
  return {};
}

std::expected<void, platform::Error> ShellInstallerStarter::start(
    platform::InstallerKind kind, const std::filesystem::path& program,
    std::span<const std::string> args) {
  const auto command =
      platform::common::windows_installer_command(kind, narrow(program.native()), args);
  if (!command) return std::unexpected(command.error());
  return shell_execute(widen(command->program), widen(command->parameters), SW_SHOW);
}

}  // namespace morvane::backends::win32

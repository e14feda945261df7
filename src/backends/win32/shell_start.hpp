// What goes through the Windows shell: a link handed to its default handler, and a downloaded
// installer started.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "platform/services.hpp"

namespace morvane::backends::win32 {

class UiLoop;

class ShellOpener final : public platform::ShellOpener {
 public:
  // ShellExecuteW, or what a test puts in its place.
  using Open = std::function<std::expected<void, platform::Error>(const std::wstring& url)>;
  explicit ShellOpener(Open open = {});

  // ShellExecuteW with the verb "open": the user's default handler for the link's scheme.
  // Threads: any; the shell's own work happens on the calling thread, which never waits for the
  // event loop, except on the thread of the loop defer_on() named: there it is done once the
  // work under way has returned (the URL is then taken, and any failure of the shell dropped).
  // The shell may show a window of its own or ask the user, and WebView2's event handlers, in
  // which the window's rules hand links out, must not run a loop or modal UI inside them.
  [[nodiscard]] std::expected<void, platform::Error> open(std::string_view url) override;

  // Threads: any, before the loop hands out links; `loop` must outlive the opener's use.
  void defer_on(UiLoop* loop) { loop_ = loop; }

 private:
  Open open_;
  std::atomic<UiLoop*> loop_{nullptr};
};

class ShellInstallerStarter final : public platform::InstallerStarter {
 public:
  // An executable is started with its arguments, a Windows Installer package through msiexec
  // (see platform::common::windows_installer_command); through ShellExecuteW, verb "open", shown,
  // so that an installer that asks for administrative rights gets the system's prompt. Threads:
  // any.
  [[nodiscard]] std::expected<void, platform::Error> start(
      platform::InstallerKind kind, const std::filesystem::path& program,
      std::span<const std::string> args) override;
};

}  // namespace morvane::backends::win32

#include "backends/win32/permission_prompt.hpp"

// After windows.h.
#include <commctrl.h>

#include <memory>
#include <string>
#include <utility>

#include "backends/win32/win32_text.hpp"

namespace morvane::backends::win32 {

using morvane::backends::win32::widen;

namespace {

enum Response : int { kAllow = 100, kDeny = 101 };

bool ask_now(HWND owner, const platform::PermissionQuestion& question) {
  std::wstring title;
  if (owner != nullptr) {
    title.resize(static_cast<std::size_t>(GetWindowTextLengthW(owner)) + 1);
    title.resize(static_cast<std::size_t>(
        GetWindowTextW(owner, title.data(), static_cast<int>(title.size()))));
  }
  const std::wstring text = widen(question.text);
  const std::wstring allow = widen(question.allow_label);
  const std::wstring deny = widen(question.deny_label);
  const TASKDIALOG_BUTTON buttons[] = {{kDeny, deny.c_str()}, {kAllow, allow.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = title.empty() ? nullptr : title.c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszContent = text.c_str();
  config.cButtons = static_cast<UINT>(std::size(buttons));
  config.pButtons = buttons;
  config.nDefaultButton = kDeny;
  int pressed = 0;
  return SUCCEEDED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr)) && pressed == kAllow;
}

}  // namespace

void TaskDialogPermissionPrompt::ask(platform::PermissionQuestion question,
                                     std::function<void(bool)> answer) {
  // Shared between the posted work and this call, so that exactly one of them answers.
  auto pending = std::make_shared<std::function<void(bool)>>(std::move(answer));
  const bool posted = loop_.post([this, question = std::move(question), pending] {
    const bool granted = ask_now(owner_(question.window_label), question);
    if (*pending) std::exchange(*pending, nullptr)(granted);
  });
  if (!posted && *pending) std::exchange(*pending, nullptr)(false);
}

}  // namespace morvane::backends::win32

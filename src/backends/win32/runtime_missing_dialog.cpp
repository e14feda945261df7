#include "backends/win32/runtime_missing_dialog.hpp"

#include <windows.h>
// After windows.h.
#include <commctrl.h>

#include <string>

#include "backends/win32/win32_text.hpp"
#include "platform/common/c_boundary.hpp"

namespace morvane::backends::win32 {

using morvane::backends::win32::widen;

std::wstring runtime_missing_text() {
  const std::wstring link = widen(kRuntimeDownloadPage);
  return widen(kRuntimeMissingHeadline) + L"\n\n" + widen(kRuntimeMissingInstallBefore) +
         L"<a href=\"" + link + L"\">" + link + L"</a>\n\n" + widen(kRuntimeMissingOtherAccount);
}

namespace {

HRESULT CALLBACK on_dialog_event(HWND, UINT event, WPARAM, LPARAM lparam, LONG_PTR data) {
  if (event != TDN_HYPERLINK_CLICKED) return S_OK;
  // Nothing may unwind into the dialog.
  platform::common::from_c([&] {
    const auto* target = reinterpret_cast<const wchar_t*>(lparam);
    // Only the link the dialog was given, whatever the markup came to say.
    if (target == nullptr || target != widen(kRuntimeDownloadPage)) return;
    (void)reinterpret_cast<platform::ShellOpener*>(data)->open(kRuntimeDownloadPage);
  });
  return S_OK;
}

}  // namespace

void show_runtime_missing_dialog(platform::ShellOpener& opener) {
  const std::wstring title = widen(kRuntimeMissingTitle);
  const std::wstring text = runtime_missing_text();
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  config.pfCallback = &on_dialog_event;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(&opener);
  int pressed = 0;
  // A dialog that cannot be shown changes nothing: start-up ends all the same.
  (void)TaskDialogIndirect(&config, &pressed, nullptr, nullptr);
}

}  // namespace morvane::backends::win32

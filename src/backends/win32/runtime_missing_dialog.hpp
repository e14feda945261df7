// What the user sees when the program cannot have a web view: no WebView2 runtime for this user,
// or no loader beside the program. After it start-up ends.
#pragma once

#include <string>
#include <string_view>

#include "platform/services.hpp"

namespace morvane::backends::win32 {

inline constexpr std::string_view kRuntimeMissingTitle = "Error";
inline constexpr std::string_view kRuntimeMissingHeadline = "Could not find the WebView2 Runtime.";
// Microsoft's download page for the runtime; the one link the dialog opens.
inline constexpr std::string_view kRuntimeDownloadPage =
    "https://developer.microsoft.com/microsoft-edge/webview2/";
// The sentence the link ends; the link's text is the page's address itself.
inline constexpr std::string_view kRuntimeMissingInstallBefore =
    "Make sure it is installed, or download it from Microsoft's WebView2 download page: ";
inline constexpr std::string_view kRuntimeMissingOtherAccount =
    "You may have it installed on another user account, but it is not available for this one.";

// The dialog's text: the three paragraphs, the link in the task dialog's own markup.
[[nodiscard]] std::wstring runtime_missing_text();

// Shows the dialog, titled "Error", with the error icon and an OK button, and returns once it is
// closed; choosing the link hands the download page to `opener`. Threads: the event-loop thread
// (the dialog serves the thread's messages meanwhile, so a later launch is still taken).
void show_runtime_missing_dialog(platform::ShellOpener& opener);

}  // namespace morvane::backends::win32

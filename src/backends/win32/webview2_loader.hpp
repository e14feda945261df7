// The WebView2 runtime, reached through the SDK's WebView2Loader.dll shipped beside the program.
// MinGW cannot link the SDK's static loader (an MSVC library), so the DLL is loaded at run time
// and its two entry points looked up by name.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <WebView2.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/error.hpp"

namespace morvane::backends::win32 {

inline constexpr std::wstring_view kLoaderFileName = L"WebView2Loader.dll";

// An environment reference: released when the last copy goes.
using EnvironmentRef = std::shared_ptr<ICoreWebView2Environment>;
using EnvironmentReady = std::function<void(std::expected<EnvironmentRef, platform::Error>)>;

class WebView2Loader {
 public:
  // The loader in `folder` (the program's own); kNotFound when it is not there or is not one.
  // Threads: any.
  [[nodiscard]] static std::expected<WebView2Loader, platform::Error> open(
      const std::filesystem::path& folder);

  // The version of the runtime this user can run; kNotFound when there is none for them.
  // Threads: any.
  [[nodiscard]] std::expected<std::wstring, platform::Error> runtime_version() const;

  // Starts making the environment whose browser keeps its profile in `user_data`; `ready` is
  // called once, later, on this thread, which must serve its messages (a COM single-threaded
  // apartment). Threads: the event-loop thread.
  [[nodiscard]] std::expected<void, platform::Error> create_environment(
      const std::filesystem::path& user_data, EnvironmentReady ready) const;

 private:
  using VersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  using CreateFunction =
      HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

  std::shared_ptr<std::remove_pointer_t<HMODULE>> module_;
  VersionFunction version_ = nullptr;
  CreateFunction create_ = nullptr;
};

// Where the program's web views keep their profile: the local (not roaming) application-data
// folder joined with `identifier`, as a browser profile belongs to one computer. Threads: any.
[[nodiscard]] std::expected<std::filesystem::path, platform::Error> web_view_data_folder(
    std::string_view identifier);

}  // namespace morvane::backends::win32

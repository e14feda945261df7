#include "backends/win32/webview2_loader.hpp"

#include <knownfolders.h>

#include <utility>

#include "backends/win32/com_ref.hpp"
#include "backends/win32/known_folders.hpp"
#include "backends/win32/win32_text.hpp"

namespace morvane::backends::win32 {

using platform::Error;
using platform::ErrorKind;

namespace {

template <typename Function>
bool look_up(HMODULE module, const char* name, Function& out) {
  const FARPROC found = GetProcAddress(module, name);
  if (found == nullptr) return false;
  // GetProcAddress returns every export as one generic function type; the name says which it is.
  out = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
  return true;
}

Error hresult_error(std::string_view what, HRESULT result) {
  // The loader reports a missing runtime as the Win32 "file not found" in an HRESULT.
  const bool missing = result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
                       result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  return Error{std::string(what) + " (HRESULT " + std::to_string(static_cast<long>(result)) + ")",
               missing ? ErrorKind::kNotFound : ErrorKind::kFailed};
}

}  // namespace

std::expected<WebView2Loader, Error> WebView2Loader::open(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kLoaderFileName;
  // The one beside the program, by its full path; what it needs comes from the system folder.
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Not the runtime's absence: the program's own installation is broken, and the runtime's
  // dialog would send the user to install what they may well have.
  if (module == nullptr) {
    return std::unexpected(system_error(
        "WebView2Loader.dll could not be loaded from the program's folder", GetLastError()));
  }
  WebView2Loader loader;
  loader.module_.reset(module, [](HMODULE held) { FreeLibrary(held); });
  if (!look_up(module, "GetAvailableCoreWebView2BrowserVersionString", loader.version_) ||
      !look_up(module, "CreateCoreWebView2EnvironmentWithOptions", loader.create_)) {
    return std::unexpected(Error{"WebView2Loader.dll lacks its entry points", ErrorKind::kFailed});
  }
  return loader;
}

std::expected<std::wstring, Error> WebView2Loader::runtime_version() const {
  LPWSTR version = nullptr;
  const HRESULT result = version_(nullptr, &version);
  std::wstring found = version != nullptr ? std::wstring(version) : std::wstring();
  CoTaskMemFree(version);
  if (FAILED(result)) return std::unexpected(hresult_error("no WebView2 runtime", result));
  // Success with no version is how the loader says that no runtime is installed.
  if (found.empty()) {
    return std::unexpected(Error{"no WebView2 runtime for this user", ErrorKind::kNotFound});
  }
  return found;
}

std::expected<void, Error> WebView2Loader::create_environment(
    const std::filesystem::path& user_data, EnvironmentReady ready) const {
  // Named, for the fatal start message: a profile folder the user cannot write is theirs to fix.
  const std::string what = "no WebView2 environment with its data in " + narrow(user_data.native());
  auto completed = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [ready = std::move(ready), what](HRESULT outcome, ICoreWebView2Environment* created) mutable {
        if (!ready) return S_OK;
        auto answer = std::exchange(ready, nullptr);
        if (FAILED(outcome) || created == nullptr) {
          answer(std::unexpected(hresult_error(what, outcome)));
          return S_OK;
        }
        created->AddRef();
        answer(EnvironmentRef(created, [](ICoreWebView2Environment* held) { held->Release(); }));
        return S_OK;
      });
  const HRESULT result = create_(nullptr, user_data.c_str(), nullptr, completed.get());
  if (FAILED(result)) return std::unexpected(hresult_error(what, result));
  return {};
}

std::expected<std::filesystem::path, Error> web_view_data_folder(std::string_view identifier) {
  auto base = morvane::backends::win32::known_folder(FOLDERID_LocalAppData);
  if (!base) return base;
  return *base / morvane::backends::win32::widen(identifier) / L"WebView2";
}

}  // namespace morvane::backends::win32

// Windows 10 1903 and later carry ICU's C API in the system's icu.dll, under ICU's plain function
// names. Older systems, and Wine, have none: mapping is then unavailable and fails closed.
#include <windows.h>

#include "base/url/icu_idna.hpp"

namespace morvane::base::url::detail {
namespace {

template <typename Function>
bool look_up(HMODULE module, const char* name, Function& out) {
  const FARPROC found = ::GetProcAddress(module, name);
  if (found == nullptr) return false;
  // GetProcAddress returns every export as one generic function type; the name says which it is.
  out = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
  return true;
}

const IcuIdna* load() {
  // Only the system's own copy: a DLL of that name beside the program or in the working folder
  // must not decide which host names are trusted.
  const HMODULE icu = ::LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (icu == nullptr) return nullptr;
  static IcuIdna functions{};
  if (look_up(icu, "uidna_openUTS46", functions.open_uts46) &&
      look_up(icu, "uidna_close", functions.close) &&
      look_up(icu, "uidna_nameToASCII_UTF8", functions.name_to_ascii_utf8)) {
    return &functions;
  }
  ::FreeLibrary(icu);
  return nullptr;
}

}  // namespace

const IcuIdna* IcuIdnaFunctions() {
  // Loaded once and kept for the life of the process, like a linked library.
  static const IcuIdna* const functions = load();
  return functions;
}

}  // namespace morvane::base::url::detail

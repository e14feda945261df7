// UTF-8 (the program's text) to and from UTF-16 (Windows' own), and a system error as a platform
// error.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace morvane::backends::win32 {

// Invalid UTF-8 becomes U+FFFD, as Windows itself converts it. Threads: any.
[[nodiscard]] std::wstring widen(std::string_view text);
[[nodiscard]] std::string narrow(std::wstring_view text);

// The kind that `code` (a GetLastError or WinHTTP code) tells apart, and its text after `what`.
[[nodiscard]] platform::Error system_error(std::string_view what, DWORD code);

}  // namespace morvane::backends::win32

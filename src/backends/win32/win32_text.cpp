/*
 * Converts text in two passes, one to measure and one to fill, and turns system codes into the
 * platform's error kinds, keeping the number in the message.
 */
#include "backends/win32/win32_text.hpp"

#include <winhttp.h>

#include <climits>

namespace morvane::backends::win32 {

std::wstring widen(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  // The size is given, so no terminating null is needed or counted, and nulls inside the text
  // survive. The two UTF-8 bytes of "é" measure as one unit; narrow() makes them two again.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

platform::Error system_error(std::string_view what, DWORD code) {
  using platform::ErrorKind;
  // Codes not listed below stay kFailed. Access denied, code 5, with "open key" gives
  // kAccessDenied and "open key (system error 5)".
  ErrorKind kind = ErrorKind::kFailed;
  switch (code) {
    case ERROR_ACCESS_DENIED:
      kind = ErrorKind::kAccessDenied;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      kind = ErrorKind::kNotFound;
      break;
    case ERROR_TIMEOUT:
    case ERROR_WINHTTP_TIMEOUT:
    // Wine's WinHTTP reports its socket's own code.
    case WSAETIMEDOUT:
      kind = ErrorKind::kTimedOut;
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case WSAECONNREFUSED:
      kind = ErrorKind::kRefused;
      break;
    default:
      break;
  }
  return platform::Error{std::string(what) + " (system error " + std::to_string(code) + ")", kind};
}

}  // namespace morvane::backends::win32

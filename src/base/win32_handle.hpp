// A Win32 handle closed when it goes out of scope, for base's Windows files only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <utility>

namespace morvane::base::win32 {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  [[nodiscard]] HANDLE get() const { return handle_; }
  [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  // Closes now and says whether closing succeeded: for a file written, a failed close can mean
  // lost data.
  bool close() {
    if (!valid()) return true;
    return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0;
  }

 private:
  HANDLE handle_;
};

// Writes all of `bytes`, in pieces a DWORD can count. False on any failure, and on a write that
// takes nothing (which would otherwise never end).
[[nodiscard]] inline bool write_all(HANDLE file, const char* bytes, std::size_t size) {
  constexpr std::size_t kMaxPiece = 1U << 30U;
  while (size > 0) {
    const auto piece = static_cast<DWORD>(size < kMaxPiece ? size : kMaxPiece);
    DWORD written = 0;
    if (::WriteFile(file, bytes, piece, &written, nullptr) == 0 || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

}  // namespace morvane::base::win32

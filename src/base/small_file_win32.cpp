#include <windows.h>

#include "base/small_file.hpp"
#include "base/win32_handle.hpp"

namespace morvane::base {
namespace {

FileReadError open_error(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return FileReadError::kNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return FileReadError::kAccessDenied;
    default:
      return FileReadError::kRead;
  }
}

}  // namespace

std::expected<std::string, FileReadError> read_small_file(const std::filesystem::path& path,
                                                          std::size_t max_bytes) {
  // Opened to look at first, whatever it is: FILE_FLAG_BACKUP_SEMANTICS lets a folder open (to be
  // refused below as not regular rather than as access denied). Others may go on writing,
  // renaming or deleting meanwhile, as they may on POSIX systems; a program replacing the file
  // atomically must not fail because this reader holds it.
  win32::Handle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::unexpected(open_error(::GetLastError()));
  // Pipes, consoles and devices are not disk files; reading them could block or never end.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK)
    return std::unexpected(FileReadError::kNotRegular);
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(file.get(), &info) == 0) {
    return std::unexpected(FileReadError::kRead);
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::unexpected(FileReadError::kNotRegular);
  }
  const ULONGLONG size = (ULONGLONG{info.nFileSizeHigh} << 32U) | info.nFileSizeLow;
  if (size > max_bytes) return std::unexpected(FileReadError::kTooLarge);

  // The size was only a first look: the file may grow meanwhile. One byte past the limit tells an
  // over-long file from one that fits exactly.
  std::string content(max_bytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const std::size_t wanted = content.size() - filled;
    const auto piece = static_cast<DWORD>(wanted < MAXDWORD ? wanted : MAXDWORD);
    DWORD got = 0;
    if (::ReadFile(file.get(), content.data() + filled, piece, &got, nullptr) == 0) {
      return std::unexpected(FileReadError::kRead);
    }
    if (got == 0) break;
    filled += got;
  }
  if (filled > max_bytes) return std::unexpected(FileReadError::kTooLarge);
  content.resize(filled);
  return content;
}

}  // namespace morvane::base

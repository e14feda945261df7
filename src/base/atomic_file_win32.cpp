#include <windows.h>

#include <random>
#include <string>

#include "base/atomic_file.hpp"
#include "base/replace_leftovers.hpp"
#include "base/win32_handle.hpp"

namespace morvane::base {
namespace {

namespace fs = std::filesystem;

// How many fresh temporary names are tried before giving up: each clash means another file of
// exactly that random name appeared, so more than a few means something else is wrong.
constexpr int kTempNameAttempts = 16;
// The attributes a replaced file keeps. Read-only is never among them: such a file is refused.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The file that the links at `path` finally name: the system follows them all when opening. A
// link that leads nowhere is refused, as nothing here says what it should become.
std::expected<fs::path, FileWriteError> final_target(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  const win32::Handle link(
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!link.valid()) return std::unexpected(FileWriteError::kNotRegular);
  std::wstring target(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        link.get(), target.data(), static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return std::unexpected(FileWriteError::kWrite);
    if (length < target.size()) {
      target.resize(length);
      return fs::path(target);
    }
    target.resize(length);
  }
  return std::unexpected(FileWriteError::kWrite);
}

std::wstring random_suffix() {
  static thread_local std::random_device source;
  std::uniform_int_distribution<std::size_t> pick(0, replace::kTempSuffixAlphabet.size() - 1);
  std::wstring suffix;
  for (std::size_t i = 0; i < replace::kTempSuffixLength; ++i) {
    suffix.push_back(static_cast<wchar_t>(replace::kTempSuffixAlphabet[pick(source)]));
  }
  return suffix;
}

// Creates a fresh temporary file of the replacement's pattern in `folder`, written through to
// the disk as it is written.
std::pair<win32::Handle, fs::path> create_temp(const fs::path& folder, std::string_view prefix) {
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    fs::path temp = folder / (fs::path(std::string(prefix)).native() + random_suffix());
    win32::Handle file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (file.valid()) return {std::move(file), std::move(temp)};
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return {win32::Handle(INVALID_HANDLE_VALUE), fs::path()};
}

}  // namespace

std::expected<void, FileWriteError> replace_file(const fs::path& path, std::string_view content) {
  if (!replace::make_parent_folders(path)) return std::unexpected(FileWriteError::kCreateFolder);

  const auto target = final_target(path);
  if (!target) return std::unexpected(target.error());
  const fs::path folder = replace::folder_of(*target);
  const std::string prefix = replace::temp_prefix(*target);

  const DWORD existing = ::GetFileAttributesW(target->c_str());
  if (existing == INVALID_FILE_ATTRIBUTES) {
    if (::GetLastError() != ERROR_FILE_NOT_FOUND) return std::unexpected(FileWriteError::kWrite);
  } else {
    if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return std::unexpected(FileWriteError::kNotRegular);
    }
    // The user's own protection: Windows' read-only attribute.
    if ((existing & FILE_ATTRIBUTE_READONLY) != 0)
      return std::unexpected(FileWriteError::kReadOnly);
  }

  replace::remove_leftovers(folder, prefix);
  auto [file, temp] = create_temp(folder, prefix);
  if (!file.valid()) return std::unexpected(FileWriteError::kWrite);
  const bool written = win32::write_all(file.get(), content.data(), content.size()) &&
                       ::FlushFileBuffers(file.get()) != 0;
  const bool closed = file.close();
  bool replaced = false;
  if (written && closed) {
    if (existing == INVALID_FILE_ATTRIBUTES) {
      replaced = ::MoveFileExW(temp.c_str(), target->c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    } else {
      // ReplaceFileW keeps the replaced file's security descriptor, attributes, creation time and
      // streams; the attributes are set on the new content first as well, for systems whose
      // ReplaceFileW does not keep them.
      const DWORD kept = existing & kKeptAttributes;
      replaced =
          ::SetFileAttributesW(temp.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL) != 0 &&
          ::ReplaceFileW(target->c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                         nullptr, nullptr) != 0;
    }
  }
  if (!replaced) {
    ::DeleteFileW(temp.c_str());
    return std::unexpected(FileWriteError::kWrite);
  }
  return {};
}

}  // namespace morvane::base

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/private_file.hpp"
#include "base/win32_handle.hpp"

namespace morvane::base {
namespace {

namespace fs = std::filesystem;

constexpr int kFolderAttempts = 16;

struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// The string form of this process's user, for a security descriptor naming it.
std::wstring user_sid() {
  HANDLE raw = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw) == 0) return {};
  const win32::Handle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size) == 0) return {};
  TOKEN_USER user{};
  std::memcpy(&user, buffer.data(), sizeof user);
  wchar_t* text = nullptr;
  if (::ConvertSidToStringSidW(user.User.Sid, &text) == 0) return {};
  const std::unique_ptr<wchar_t, LocalFreer> owned(text);
  return text;
}

// A folder only this user may enter: a protected access list (nothing inherited from the
// temporary folder) granting all to this user and nobody else, inherited by what it holds.
bool create_private_folder(const fs::path& folder, const std::wstring& sid) {
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                             &descriptor, nullptr) == 0) {
    return false;
  }
  const std::unique_ptr<void, LocalFreer> owned(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  return ::CreateDirectoryW(folder.c_str(), &attributes) != 0;
}

std::wstring random_name() {
  static thread_local std::random_device source;
  std::uniform_int_distribution<int> pick(0, 35);
  std::wstring name = L"morvane-";
  for (int i = 0; i < 6; ++i) {
    const int value = pick(source);
    name.push_back(static_cast<wchar_t>(value < 10 ? L'0' + value : L'a' + value - 10));
  }
  return name;
}

}  // namespace

std::expected<fs::path, PrivateFileError> write_private_file(std::string_view name,
                                                             std::span<const std::uint8_t> bytes,
                                                             bool /*executable: no such bit*/) {
  if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos || name == "." ||
      name == "..") {
    return std::unexpected(PrivateFileError::kWrite);
  }
  // The user's own temporary folder (under the profile, unless TMP or TEMP say otherwise).
  std::wstring location(MAX_PATH + 1, L'\0');
  const DWORD length = ::GetTempPathW(static_cast<DWORD>(location.size()), location.data());
  if (length == 0 || length > location.size()) return std::unexpected(PrivateFileError::kNoFolder);
  location.resize(length);
  const std::wstring sid = user_sid();
  if (sid.empty()) return std::unexpected(PrivateFileError::kNoFolder);

  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    const fs::path folder = fs::path(location) / random_name();
    if (!create_private_folder(folder, sid)) {
      if (::GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return std::unexpected(PrivateFileError::kNoFolder);
    }
    const fs::path file = folder / fs::path(std::string(name));
    win32::Handle out(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    bool written =
        out.valid() &&
        win32::write_all(out.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A program cannot be started while a writer still holds its file open.
    if (!out.close()) written = false;
    if (written) return file;
    remove_private_file(file);
    return std::unexpected(PrivateFileError::kWrite);
  }
  return std::unexpected(PrivateFileError::kNoFolder);
}

}  // namespace morvane::base

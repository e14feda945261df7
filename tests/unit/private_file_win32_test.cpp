/*
 * Checks the Windows side of write_private_file and remove_private_file in a real temporary
 * folder. The fixture points TMP at that folder and puts the old value back after the test. The
 * first test writes a file, reads the access list of its folder back as text and compares it with
 * an entry built from the current user's SID. The second checks that refused names give kWrite and
 * leave nothing on disk.
 */
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/private_file.hpp"
#include "support/temp_dir.hpp"

namespace morvane::base {
namespace {

namespace fs = std::filesystem;

// The entries of the folder's access list, as SDDL text each, e.g. "(A;OICI;FA;;;S-1-5-21-...)".
std::vector<std::wstring> access_entries_of(const fs::path& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    // This marker equals neither entry the test accepts, so a failed read fails the test and
    // appears in its message.
    return {L"(unreadable)"};
  }
  wchar_t* text = nullptr;
  std::vector<std::wstring> entries;
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr) != 0) {
    const std::wstring sddl = text;
    ::LocalFree(text);
    // Text such as D:P(A;OICI;FA;;;X)(A;OICI;FA;;;SY) gives two entries; the flags before the
    // first parenthesis are dropped. Moving open to the closing parenthesis makes the next search
    // start behind the entry just taken.
    for (auto open = sddl.find(L'('); open != std::wstring::npos; open = sddl.find(L'(', open)) {
      const auto close = sddl.find(L')', open);
      entries.push_back(sddl.substr(open, close - open + 1));
      open = close;
    }
  }
  ::LocalFree(descriptor);
  return entries;
}

std::wstring user_sid() {
  HANDLE token = nullptr;
  EXPECT_NE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token), 0);
  // Windows places the SID in this same buffer, behind the TOKEN_USER that points to it, so the
  // buffer must outlive the conversion to text below.
  std::vector<unsigned char> buffer(256);
  DWORD size = 0;
  EXPECT_NE(::GetTokenInformation(token, TokenUser, buffer.data(),
                                  static_cast<DWORD>(buffer.size()), &size),
            0);
  ::CloseHandle(token);
  wchar_t* text = nullptr;
  EXPECT_NE(::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text),
            0);
  std::wstring sid = text;
  ::LocalFree(text);
  return sid;
}

class PrivateFile : public ::testing::Test {
 protected:
  // GetTempPathW reads TMP first; the test's own folder stands in for the user's.
  void SetUp() override {
    saved_.resize(32768);
    const DWORD length =
        ::GetEnvironmentVariableW(L"TMP", saved_.data(), static_cast<DWORD>(saved_.size()));
    had_ = length > 0;
    saved_.resize(length);
    ASSERT_NE(::SetEnvironmentVariableW(L"TMP", dir.path().c_str()), 0);
  }
  // A null value deletes the variable, which is how one that was not set before is restored.
  void TearDown() override { ::SetEnvironmentVariableW(L"TMP", had_ ? saved_.c_str() : nullptr); }
  test_support::TempDir dir;

 private:
  std::wstring saved_;
  bool had_ = false;
};

TEST_F(PrivateFile, WritesIntoAFolderOfItsOwnThatOnlyThisUserMayEnter) {
  const std::vector<std::uint8_t> bytes{'M', 'Z', 0, 0xFF};
  const auto file = write_private_file("setup.exe", bytes, true);
  ASSERT_TRUE(file);
  // The file system compares the folders themselves, so another spelling of the temporary path
  // does not matter.
  EXPECT_TRUE(fs::equivalent(file->parent_path().parent_path(), dir.path()));
  EXPECT_EQ(file->filename(), "setup.exe");
  EXPECT_EQ(test_support::read_file(*file), std::string("MZ\0\xFF", 4));
  // Nothing inherited from the temporary folder: this user alone. Windows keeps exactly the one
  // entry given; Wine keeps the folder's permissions as Unix modes and adds the system account,
  // which has every file either way.
  const std::wstring mine = L"(A;OICI;FA;;;" + user_sid() + L")";
  const auto entries = access_entries_of(file->parent_path());
  EXPECT_NE(std::ranges::find(entries, mine), entries.end());
  // An inherited entry carries ID among its flags, as in (A;OICIID;FA;;;SY), and so matches
  // neither text.
  for (const auto& entry : entries) {
    EXPECT_TRUE(entry == mine || entry == L"(A;OICI;FA;;;SY)")
        << std::string(entry.begin(), entry.end());
  }
  remove_private_file(*file);
  EXPECT_FALSE(fs::exists(file->parent_path()));
}

TEST_F(PrivateFile, ANameThatIsNotAPlainFileNameIsRefused) {
  for (const std::string_view name : {"", ".", "..", "a/b", "a\\b", "..\\escape", "c:setup.exe"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(write_private_file(name, {}, false), std::unexpected(PrivateFileError::kWrite));
  }
  // A refusal has to come before the private folder is created, or an empty one would be left
  // here.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace morvane::base

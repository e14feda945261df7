// The Windows services against the real Win32 API (run under Wine): the registry, the known
// folders, the shell starting an installer, and command-line quoting read back by
// CommandLineToArgvW itself.
#include <windows.h>
// After windows.h.
#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "backends/win32/known_folders.hpp"
#include "backends/win32/launch_at_startup.hpp"
#include "backends/win32/shell_start.hpp"
#include "backends/win32/win32_registry.hpp"
#include "backends/win32/win32_text.hpp"
#include "platform/common/startup_registration.hpp"
#include "platform/common/windows_command_line.hpp"

namespace morvane::backends::win32 {
namespace {

namespace fs = std::filesystem;
using platform::common::Hive;
using platform::common::RegistryError;
using platform::common::RegistryFailure;

// Both keys are widened from the shared constants, so the raw API calls in these tests look at the
// same places as the code under test.
const std::wstring kRunKeyW = widen(platform::common::kRunKey);
const std::wstring kApprovedKeyW = widen(platform::common::kStartupApprovedKey);
// The raw calls below spell this value name out as a wide literal, so a change here has to be made
// there too.
constexpr std::string_view kName = "Morvane";

// The real registry, except that the machine-wide hive refuses every change, as it does to a
// user without administrative rights (Wine runs everything as an administrator).
class UserOnlyRegistry final : public platform::common::Registry {
 public:
  std::expected<void, RegistryError> create_key(Hive hive, std::string_view key) override {
    if (hive == Hive::kMachine) return denied();
    return real_.create_key(hive, key);
  }
  std::expected<void, RegistryError> open_key(Hive hive, std::string_view key) override {
    if (hive == Hive::kMachine) return denied();
    return real_.open_key(hive, key);
  }
  std::expected<platform::common::RegistryValue, RegistryError> read_value(
      Hive hive, std::string_view key, std::string_view name) override {
    // Reads pass through for both hives, as an ordinary user may read the machine's keys; a caller
    // can therefore look at an entry there that it could not change.
    return real_.read_value(hive, key, name);
  }
  std::expected<void, RegistryError> write_value(
      Hive hive, std::string_view key, std::string_view name,
      const platform::common::RegistryValue& value) override {
    if (hive == Hive::kMachine) return denied();
    return real_.write_value(hive, key, name, value);
  }
  std::expected<void, RegistryError> delete_value(Hive hive, std::string_view key,
                                                  std::string_view name) override {
    if (hive == Hive::kMachine) return denied();
    return real_.delete_value(hive, key, name);
  }

 private:
  // The unexpected value converts to the return type of each refusing method, and the real
  // registry is never reached.
  static std::unexpected<RegistryError> denied() {
    return std::unexpected(RegistryError{RegistryFailure::kAccessDenied, "not an administrator"});
  }
  Win32Registry real_;
};

// Read straight from the registry, past the adapter under test.
std::optional<std::wstring> read_string(HKEY root, const std::wstring& key) {
  wchar_t data[1024];
  // The size is in bytes, not characters. A value too long for the buffer makes the call fail and
  // so reads as nullopt, just as a missing one does; RRF_RT_ANY lets other types through, so the
  // type is checked here.
  DWORD size = sizeof data;
  DWORD type = 0;
  if (RegGetValueW(root, key.c_str(), L"Morvane", RRF_RT_ANY, &type, data, &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  // RegGetValueW makes sure a string it returns ends in a null, so the buffer can be read as one.
  return std::wstring(data);
}

std::optional<std::vector<std::uint8_t>> read_binary(HKEY root, const std::wstring& key) {
  std::vector<std::uint8_t> data(256);
  DWORD size = static_cast<DWORD>(data.size());
  DWORD type = 0;
  if (RegGetValueW(root, key.c_str(), L"Morvane", RRF_RT_ANY, &type, data.data(), &size) !=
          ERROR_SUCCESS ||
      type != REG_BINARY) {
    return std::nullopt;
  }
  // The call has set size to the bytes it stored; without this cut the rest of the 256 would stay
  // as zeros and no comparison with a shorter expected value would hold.
  data.resize(size);
  return data;
}

bool key_exists(HKEY root, const std::wstring& key) {
  HKEY opened = nullptr;
  // Any failure to open counts as absent, a refused access included.
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// Failures are ignored, since usually there is nothing to delete. The run key keeps its other
// values and loses only this entry, but the approvals key goes whole, because the tests depend on
// whether that key exists. Its contents go first, as RegDeleteKeyW does not remove a key that has
// subkeys.
void remove_entries() {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    RegDeleteKeyValueW(root, kRunKeyW.c_str(), L"Morvane");
    RegDeleteTreeW(root, kApprovedKeyW.c_str());
    RegDeleteKeyW(root, kApprovedKeyW.c_str());
  }
}

// Cleans up before each test as well as after, so that entries left by a run that was cut short do
// not count. These are the real keys of whoever runs the tests: an entry of the same name is lost.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { remove_entries(); }
  void TearDown() override { remove_entries(); }
};

// The space in the folder name is deliberate in effect: it forces quotation marks around the
// program in the expected command, while the plain option after it stays bare.
const std::string kProgram = R"(C:\Users\Ann Lee\AppData\Local\Morvane\Morvane.exe)";
const std::wstring kCommandW = L"\"" + widen(kProgram) + L"\" --startup";

TEST_F(Registry, EnablesQueriesAndDisablesForTheUserAlone) {
  // With the machine's hive refusing changes, enabling has to succeed through the user's hive
  // alone.
  UserOnlyRegistry registry;
  platform::common::RegistryStartup startup(registry, std::string(kName), kProgram, {"--startup"});
  ASSERT_EQ(startup.is_enabled(), false);
  ASSERT_TRUE(startup.enable().has_value());
  EXPECT_EQ(read_string(HKEY_CURRENT_USER, kRunKeyW), kCommandW);
  EXPECT_EQ(read_string(HKEY_LOCAL_MACHINE, kRunKeyW), std::nullopt);
  // The startup-apps settings' key was not there: it is not made.
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, kApprovedKeyW));
  EXPECT_EQ(startup.is_enabled(), true);

  ASSERT_TRUE(startup.disable().has_value());
  EXPECT_EQ(read_string(HKEY_CURRENT_USER, kRunKeyW), std::nullopt);
  EXPECT_EQ(startup.is_enabled(), false);
  // Disabling twice succeeds, although the registry itself reports deleting a missing value as an
  // error.
  EXPECT_TRUE(startup.disable().has_value());
}

TEST_F(Registry, ApprovesTheEntryWhereTheSettingsKeepApprovals) {
  HKEY approvals = nullptr;
  // SetUp removed this key, so it has to be made again; its presence is what sets this test apart
  // from the one before, where enabling left it unmade.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kApprovedKeyW.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &approvals, nullptr),
            ERROR_SUCCESS);
  const BYTE switched_off[12] = {0x03, 0, 0, 0, 0x10, 0x32, 0x5d, 0x11, 0x8a, 0x7e, 0xd9, 0x01};
  RegSetValueExW(approvals, L"Morvane", 0, REG_BINARY, switched_off, sizeof switched_off);
  RegCloseKey(approvals);

  UserOnlyRegistry registry;
  platform::common::RegistryStartup startup(registry, std::string(kName), kProgram, {"--startup"});
  HKEY run = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyW.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &run, nullptr),
            ERROR_SUCCESS);
  // The size counts bytes and includes the ending null: the command has 62 characters, so (62 + 1)
  // * 2 = 126 bytes.
  RegSetValueExW(run, L"Morvane", 0, REG_SZ, reinterpret_cast<const BYTE*>(kCommandW.c_str()),
                 static_cast<DWORD>((kCommandW.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(run);
  // The run entry is in place with the right command, so only the approval record can make the
  // answer false.
  EXPECT_EQ(startup.is_enabled(), false);

  ASSERT_TRUE(startup.enable().has_value());
  // Copied into a vector to match what read_binary returns; the comparison also catches leftover
  // bytes, because the lengths must agree.
  const std::vector<std::uint8_t> approved(platform::common::kApprovedValue.begin(),
                                           platform::common::kApprovedValue.end());
  EXPECT_EQ(read_binary(HKEY_CURRENT_USER, kApprovedKeyW), approved);
  EXPECT_EQ(startup.is_enabled(), true);
  // Disabling leaves the settings' record alone.
  ASSERT_TRUE(startup.disable().has_value());
  EXPECT_EQ(read_binary(HKEY_CURRENT_USER, kApprovedKeyW), approved);
}

TEST_F(Registry, TheServiceWritesMachineWideWhereItMay) {
  // This goes to the real registry without the refusing wrapper, so it passes only where the
  // process may write the machine's hive.
  Win32LaunchAtStartup startup({"Morvane", {"--startup"}}, fs::path(widen(kProgram)));
  ASSERT_TRUE(startup.enable().has_value());
  EXPECT_EQ(read_string(HKEY_LOCAL_MACHINE, kRunKeyW), kCommandW);
  EXPECT_EQ(startup.is_enabled(), true);
  ASSERT_TRUE(startup.disable().has_value());
  EXPECT_EQ(read_string(HKEY_LOCAL_MACHINE, kRunKeyW), std::nullopt);
  EXPECT_EQ(startup.is_enabled(), false);
}

TEST_F(Registry, TellsAMissingKeyFromAMissingValue) {
  Win32Registry registry;
  const auto no_key = registry.read_value(Hive::kUser, R"(SOFTWARE\Morvane\Nowhere)", "x");
  ASSERT_FALSE(no_key.has_value());
  EXPECT_EQ(no_key.error().failure, RegistryFailure::kKeyMissing);
  // The key must exist before the next two checks, or they would report a missing key instead of a
  // missing value.
  ASSERT_TRUE(registry.create_key(Hive::kUser, platform::common::kRunKey).has_value());
  const auto no_value = registry.read_value(Hive::kUser, platform::common::kRunKey, "Morvane");
  ASSERT_FALSE(no_value.has_value());
  EXPECT_EQ(no_value.error().failure, RegistryFailure::kValueMissing);
  const auto no_delete = registry.delete_value(Hive::kUser, platform::common::kRunKey, "Morvane");
  ASSERT_FALSE(no_delete.has_value());
  EXPECT_EQ(no_delete.error().failure, RegistryFailure::kValueMissing);
  // Relies on SetUp having deleted this key.
  EXPECT_EQ(registry.open_key(Hive::kUser, platform::common::kStartupApprovedKey).error().failure,
            RegistryFailure::kKeyMissing);
}

TEST(KnownFolders, ConfigurationFolderIsTheRoamingApplicationDataFolderAndTheIdentifier) {
  KnownFolderPaths paths("app.morvane.desktop");
  const auto folder = paths.app_config_dir();
  ASSERT_TRUE(folder.has_value());
  wchar_t appdata[MAX_PATH];
  // A result of zero would mean that the variable is not set, leaving nothing to compare with.
  ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH), 0U);
  EXPECT_EQ(*folder, fs::path(appdata) / L"app.morvane.desktop");
  EXPECT_EQ(folder->parent_path().filename(), L"Roaming");
}

fs::path own_folder() {
  return executable_path().parent_path();
}

// Splits what record_command_line wrote: the raw line, then each argument.
std::vector<std::string> read_record(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  std::vector<std::string> fields;
  std::string field;
  std::istringstream split(content.str());
  while (std::getline(split, field, '\0')) fields.push_back(field);
  // getline yields no field after a final separator, so an empty last argument would be lost: "x",
  // NUL, "a", NUL splits into "x" and "a", and this adds the empty third. An empty file still
  // gives no fields.
  if (!content.str().empty() && content.str().back() == '\0') fields.emplace_back();
  return fields;
}

TEST(InstallerStart, EveryArgumentArrivesIntact) {
  const fs::path folder = fs::temp_directory_path() / L"Morvane update folder";
  // A record left by an earlier run would end the wait below at once and be taken for this run's,
  // and copy_file fails if its target exists.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path setup = folder / L"Morvane_0.2.0_x64-setup.exe";
  fs::copy_file(own_folder() / MORVANE_RECORDER_EXE, setup);
  const fs::path record = folder / L"record.bin";
  // Must be set before the start, since the new process inherits its environment from this one.
  SetEnvironmentVariableW(L"MORVANE_RECORD_TO", record.c_str());

  // The later entries are the hard cases for quoting. A path with a space that ends in a
  // backslash, for instance, needs that backslash doubled, or it would escape the closing
  // quotation mark and join the next argument to this one.
  const std::vector<std::string> args{
      "/P",        "/UPDATE",   "/R",          "/ARGS",
      "--startup", "two words", R"(say "hi")", R"(C:\Program Files\)",
      R"(a\\"b)",  "",          "tab\there",   "caf\xc3\xa9",
  };
  ShellInstallerStarter starter;
  ASSERT_TRUE(starter.start(platform::InstallerKind::kWindowsExecutable, setup, args).has_value());
  // The installer runs on its own; wait for its record rather than for it.
  for (int i = 0; i < 600 && !fs::exists(record); ++i) Sleep(100);
  // Reached after at most 600 waits of 100 ms, about a minute.
  ASSERT_TRUE(fs::exists(record)) << "the started program wrote nothing";
  const auto fields = read_record(record);
  ASSERT_FALSE(fields.empty());
  const std::string& line = fields.front();
  // The program's name comes first on the raw line and its form is not checked. File names cannot
  // hold a slash, so this finds the first argument.
  const auto after_program = line.find("/P");
  ASSERT_NE(after_program, std::string::npos) << line;
  // Checked on the raw line because splitting would hide quotation marks: the plain options must
  // arrive without them.
  EXPECT_TRUE(line.substr(after_program).starts_with("/P /UPDATE /R /ARGS ")) << line;
  EXPECT_EQ(std::vector<std::string>(fields.begin() + 1, fields.end()), args) << line;
  fs::remove_all(folder);
}

TEST(InstallerStart, RefusesKindsWindowsDoesNotRun) {
  ShellInstallerStarter starter;
  for (const auto kind :
       {platform::InstallerKind::kZipArchive, platform::InstallerKind::kElfExecutable,
        platform::InstallerKind::kScript, platform::InstallerKind::kDebianPackage}) {
    // The file named here is the real recorder, so the refusal comes from the kind and not from a
    // missing file.
    const auto started = starter.start(kind, own_folder() / MORVANE_RECORDER_EXE, {});
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().kind, platform::ErrorKind::kRefused);
  }
}

TEST(InstallerStart, AProgramThatIsNotThereIsAFailure) {
  ShellInstallerStarter starter;
  // The kind is one that is accepted, so the missing file is what fails; which error it gives is
  // left open.
  const auto started = starter.start(platform::InstallerKind::kWindowsExecutable,
                                     fs::temp_directory_path() / L"no such setup.exe", {});
  EXPECT_FALSE(started.has_value());
}

// Quoting read back by the system's own splitter, over many arguments made of the characters
// that matter: spaces, tabs, quotation marks, backslashes, and one beyond ASCII.
TEST(CommandLineQuoting, CommandLineToArgvWReadsBackEveryArgument) {
  // Strings rather than characters, so that the two bytes of the last entry are picked together
  // and no argument holds half of a UTF-8 sequence.
  const std::vector<std::string> alphabet{"a", " ", "\t", "\"", "\\", "\xc3\xa9"};
  // The fixed seed repeats the same arguments on each run, so a failure can be reproduced.
  std::mt19937 random(20261214);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  // Zero pieces gives an empty argument, which survives only if it is written as a pair of
  // quotation marks.
  std::uniform_int_distribution<int> length(0, 8);
  std::uniform_int_distribution<int> count(1, 4);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> args(static_cast<std::size_t>(count(random)));
    for (auto& arg : args) {
      for (int i = length(random); i > 0; --i) arg += alphabet[pick(random)];
    }
    // CommandLineToArgvW reads the first word by simpler rules, as a program name, so a plain one
    // stands there and the arguments are read back from index 1.
    const std::wstring line = L"setup.exe " + widen(platform::common::join_windows_arguments(args));
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> back;
    for (int i = 1; i < argc; ++i) back.push_back(narrow(argv[i]));
    // The array and its strings are one block, freed once, and before the assertion, which leaves
    // the test when it fails.
    LocalFree(argv);
    ASSERT_EQ(back, args) << narrow(line);
  }
}

}  // namespace
}  // namespace morvane::backends::win32

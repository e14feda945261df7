// morvane-desktop.exe itself, started as a user starts it, under Wine on a private display. Wine
// has no WebView2 runtime, so the program shows the runtime's dialog; the dialog's title and
// texts are read back through the Win32 API, its OK button pressed, and the exit status read.
#include <windows.h>
// After windows.h.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The dialog's words, as the user must see them.
constexpr std::wstring_view kTitle = L"Error";
constexpr std::wstring_view kFirstParagraph = L"Could not find the WebView2 Runtime.";
constexpr std::wstring_view kThirdParagraph =
    L"You may have it installed on another user account, but it is not available for this one.";
constexpr std::wstring_view kDownloadPage =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

// Long enough for a cold Wine prefix to start a program; a program that never gets there fails.
constexpr auto kPatience = 120s;

// The build's path on the host, as a Windows program sees it (Wine's drive Z: is the host's root),
// or the program MORVANE_PROGRAM_UNDER_TEST names (environment strings expanded), such as the
// copy a setup program installed.
fs::path program_path() {
  std::wstring path = fs::path(MORVANE_PROGRAM_EXE).wstring();
  if (const wchar_t* chosen = _wgetenv(L"MORVANE_PROGRAM_UNDER_TEST");
      chosen != nullptr && *chosen != L'\0') {
    std::wstring expanded(MAX_PATH * 4, L'\0');
    const DWORD length =
        ExpandEnvironmentStringsW(chosen, expanded.data(), static_cast<DWORD>(expanded.size()));
    if (length == 0 || length > expanded.size()) return chosen;
    expanded.resize(length - 1);
    return expanded;
  }
  if (!path.empty() && path.front() == L'/') path = L"Z:" + path;
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

class Process {
 public:
  Process(const fs::path& program, const std::wstring& arguments, HANDLE output = nullptr,
          const fs::path& folder = {}) {
    std::wstring line = L"\"" + program.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (output != nullptr) {
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdOutput = output;
      startup.hStdError = output;
    }
    started_ = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, output != nullptr, 0,
                              nullptr, folder.empty() ? nullptr : folder.c_str(), &startup,
                              &info_) != FALSE;
  }
  ~Process() {
    if (!started_) return;
    // A test that failed half-way leaves nothing running behind it.
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT)
      TerminateProcess(info_.hProcess, 99);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] DWORD id() const { return info_.dwProcessId; }
  [[nodiscard]] bool running() const {
    return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
  }
  // The exit status, or nothing if it is still running after kPatience.
  [[nodiscard]] std::optional<DWORD> wait() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count();
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD status = 0;
    GetExitCodeProcess(info_.hProcess, &status);
    return status;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

std::wstring text_of(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

std::wstring class_of(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

struct Search {
  DWORD process;
  HWND found = nullptr;
};

// The process's visible top-level dialog (a task dialog is one), waited for.
HWND find_dialog(const Process& process) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline && process.running()) {
    Search search{process.id()};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* wanted = reinterpret_cast<Search*>(data);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner != wanted->process || !IsWindowVisible(window) ||
              class_of(window) != L"#32770") {
            return TRUE;
          }
          wanted->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    std::this_thread::sleep_for(100ms);
  }
  return nullptr;
}

struct Control {
  std::wstring type;
  std::wstring text;
  HWND window;
};

std::vector<Control> controls_of(HWND dialog) {
  std::vector<Control> found;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<Control>*>(data)->push_back(
            {class_of(child), text_of(child), child});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::vector<std::wstring> paragraphs(const std::wstring& text) {
  std::vector<std::wstring> found;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(L"\n\n", from)) != std::wstring::npos; from = at + 2) {
    found.push_back(text.substr(from, at - from));
  }
  found.push_back(text.substr(from));
  return found;
}

std::wstring describe(const std::vector<Control>& controls) {
  std::wstring all;
  for (const auto& control : controls) all += control.type + L": " + control.text + L"\n";
  return all;
}

// The dialog of `process`: its title, icon, texts and button checked, then OK pressed.
void expect_runtime_dialog_and_press_ok(const Process& process) {
  HWND dialog = find_dialog(process);
  ASSERT_NE(dialog, nullptr) << "no dialog";
  EXPECT_EQ(text_of(dialog), kTitle);
  const auto controls = controls_of(dialog);
  const std::wstring seen = describe(controls);
  const std::string shown(seen.begin(), seen.end());

  // Wine's task dialog: the icon in a static control, the text in a link control (SysLink, with
  // its markup, so the link is one), the buttons as buttons.
  const Control* text = nullptr;
  int icons = 0;
  int buttons = 0;
  for (const auto& control : controls) {
    // Which icon it is cannot be read from another process under Wine (GetIconInfo fails on
    // a foreign icon); that there is one can.
    if (control.type == L"Static" &&
        (GetWindowLongW(control.window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        SendMessageW(control.window, STM_GETICON, 0, 0) != 0) {
      ++icons;
    }
    if (control.type == L"SysLink") text = &control;
    if (control.type == L"Button") {
      ++buttons;
      EXPECT_EQ(control.text, L"OK");
    }
  }
  EXPECT_EQ(icons, 1) << "no icon\n" << shown;
  EXPECT_EQ(buttons, 1) << shown;
  ASSERT_NE(text, nullptr) << "no text with a link\n" << shown;
  const auto said = paragraphs(text->text);
  ASSERT_EQ(said.size(), 3U) << shown;
  EXPECT_EQ(said[0], kFirstParagraph);
  EXPECT_NE(said[1].find(L"<a href=\"" + std::wstring(kDownloadPage) + L"\">"), std::wstring::npos)
      << "the download page is not a link\n"
      << shown;
  EXPECT_EQ(said[2], kThirdParagraph);
  for (const auto& control : controls) {
    if (control.type == L"Button" && control.text == L"OK") {
      SendMessageW(control.window, BM_CLICK, 0, 0);
    }
  }
}

TEST(MissingRuntime, ShowsTheDialogThenEndsWithAFailureStatus) {
  Process program(program_path(), L"");
  ASSERT_TRUE(program.started());
  expect_runtime_dialog_and_press_ok(program);
  const auto status = program.wait();
  ASSERT_TRUE(status.has_value()) << "the program did not end after OK";
  EXPECT_NE(*status, 0U);
}

// Without the loader beside it the program's installation is broken, not the runtime missing:
// no runtime dialog, which would send the user to install what they may have, but the fatal
// start message, naming what is missing.
TEST(MissingLoader, EndsWithTheFatalStartMessageNamingIt) {
  const fs::path alone = fs::temp_directory_path() / L"morvane-without-loader";
  fs::create_directories(alone);
  fs::copy_file(program_path(), alone / L"morvane-desktop.exe",
                fs::copy_options::overwrite_existing);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  std::optional<DWORD> status;
  {
    Process program(alone / L"morvane-desktop.exe", L"", write);
    ASSERT_TRUE(program.started());
    CloseHandle(write);
    // A dialog would hold it until the patience ran out.
    status = program.wait();
  }
  std::string out;
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  CloseHandle(read);
  ASSERT_TRUE(status.has_value()) << "it did not end by itself";
  EXPECT_NE(*status, 0U);
  EXPECT_TRUE(out.starts_with("Morvane desktop could not start: ")) << out;
  EXPECT_NE(out.find("WebView2Loader.dll"), std::string::npos) << out;
}

// Started in its own folder, as the setup program and the Start menu's shortcut start it, the
// program does not keep that folder as its working folder: an update's swap of the folder would
// wait for it otherwise.
TEST(WorkingFolder, TheInstallFolderCanBeMovedWhileTheProgramRuns) {
  const fs::path folder = fs::temp_directory_path() / L"morvane-working-folder";
  const fs::path aside = fs::temp_directory_path() / L"morvane-working-folder.old";
  fs::remove_all(folder);
  fs::remove_all(aside);
  fs::create_directories(folder);
  fs::copy_file(program_path(), folder / L"morvane-desktop.exe");
  fs::copy_file(program_path().parent_path() / L"WebView2Loader.dll",
                folder / L"WebView2Loader.dll");
  Process program(folder / L"morvane-desktop.exe", L"", nullptr, folder);
  ASSERT_TRUE(program.started());
  // Held at its dialog, the program is past its start.
  ASSERT_NE(find_dialog(program), nullptr);
  EXPECT_TRUE(MoveFileW(folder.c_str(), aside.c_str())) << "error " << GetLastError();
  MoveFileW(aside.c_str(), folder.c_str());
  expect_runtime_dialog_and_press_ok(program);
  EXPECT_TRUE(program.wait().has_value());
}

TEST(SecondLaunch, HandsOverToTheRunningInstanceAndEndsWithStatusZero) {
  Process first(program_path(), L"");
  ASSERT_TRUE(first.started());
  // Held at its dialog, the first instance is up and serving later launches.
  ASSERT_NE(find_dialog(first), nullptr);
  Process second(program_path(), L"--startup");
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.wait(), std::optional<DWORD>(0));
  // The second launch showed nothing of its own, and the first is still where it was.
  EXPECT_TRUE(first.running());
  expect_runtime_dialog_and_press_ok(first);
  const auto status = first.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0U);
}

TEST(CommandLine, VersionIsAnsweredOnTheStandardOutputWithoutStarting) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  std::optional<DWORD> status;
  {
    Process program(program_path(), L"--version", write);
    ASSERT_TRUE(program.started());
    CloseHandle(write);
    status = program.wait();
  }
  std::string out;
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  CloseHandle(read);
  EXPECT_EQ(status, std::optional<DWORD>(0));
  EXPECT_EQ(out, "Morvane Desktop " MORVANE_VERSION "\n");
}

// The file's own resources: the icon Explorer and the windows show, and its version.
TEST(Resources, CarryTheIconAndTheVersion) {
  HMODULE file = LoadLibraryExW(program_path().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(file, nullptr);
  EXPECT_NE(FindResourceW(file, MAKEINTRESOURCEW(32512), RT_GROUP_ICON), nullptr)
      << "no icon group 32512";
  EXPECT_NE(FindResourceW(file, MAKEINTRESOURCEW(1), RT_MANIFEST), nullptr) << "no manifest";
  FreeLibrary(file);

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program_path().c_str(), &ignored);
  ASSERT_GT(size, 0U);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(program_path().c_str(), 0, size, info.data()));
  wchar_t* version = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                             reinterpret_cast<void**>(&version), &length));
  const std::string_view expected = MORVANE_VERSION;
  EXPECT_EQ(std::wstring(version), std::wstring(expected.begin(), expected.end()));
}

}  // namespace

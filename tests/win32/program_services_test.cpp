// The program's App on Windows with the core on top, as the program puts them together: the
// preferences file in the roaming folder, the sign-in entry through the real command, and the
// frame windows the core's window specs make. Run under Wine; the windows on a private display.
#include <windows.h>
// After windows.h.
#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "app/config.hpp"
#include "app/lifecycle.hpp"
#include "backends/win32/frame_window.hpp"
#include "backends/win32/local_page.hpp"
#include "backends/win32/win32_app.hpp"
#include "controls/commands.hpp"
#include "controls/preferences_file.hpp"
#include "identity/identity.hpp"
#include "platform/common/startup_registration.hpp"
#include "state/desktop_state.hpp"
#include "workspace/workspace_window.hpp"

namespace morvane::backends::win32 {
namespace {

namespace fs = std::filesystem;

// Drives the real app object and the shared core together, then checks the outcome from outside
// through Windows' own calls: the file on disk, the Run value in the registry, the window's size,
// icon and visibility. Command tests pass a call with its caller to the core's dispatcher and take
// the answer from a callback. Window tests create frames on a message loop owned by the fixture,
// and send them messages directly or reach them from a worker thread. Registry values and files
// outlive the process, so the tests that write them clear them before and after.
const std::string kIdentifier(identity::kIdentifier);

// Read past the program: the folder Windows itself names.
fs::path roaming_folder() {
  PWSTR folder = nullptr;
  EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder)));
  fs::path path = folder != nullptr ? fs::path(folder) : fs::path();
  // The shell allocates the string, and the caller must free it whether or not the call succeeded;
  // CoTaskMemFree accepts null. The path above already holds its own copy.
  CoTaskMemFree(folder);
  return path;
}

// Gives nothing for a missing or unreadable file but an empty string for an empty one, so a
// comparison tells the two apart. Binary mode keeps the bytes read equal to the size on disk, with
// no line-end conversion.
std::optional<std::string> file_text(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  std::ifstream in(file, std::ios::binary);
  if (ec || !in) return std::nullopt;
  std::string text(size, '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  return in ? std::optional(text) : std::nullopt;
}

TEST(ProgramPreferences, AreWrittenAndReadBackInTheRoamingFolder) {
  const fs::path folder = roaming_folder() / kIdentifier;
  const fs::path file = folder / "preferences.json";
  // Anything left by an earlier run must go first, or the checks on the default value and on the
  // folder's absence would see old state.
  fs::remove_all(folder);
  Win32DesktopApp app(kIdentifier);

  EXPECT_FALSE(controls::load_preferences(app).notifications);
  EXPECT_FALSE(fs::exists(folder)) << "loading made the folder";

  ASSERT_TRUE(controls::save_preferences(app, true).has_value());
  EXPECT_EQ(file_text(file), R"({"notifications":true})");
  EXPECT_TRUE(controls::load_preferences(app).notifications);

  ASSERT_TRUE(controls::save_preferences(app, false).has_value());
  // A missing file also loads as false, so only the exact text proves that false was really
  // written.
  EXPECT_EQ(file_text(file), R"({"notifications":false})");
  EXPECT_FALSE(controls::load_preferences(app).notifications);
  fs::remove_all(folder);
}

// The Run value named after the product, from whichever hive holds it (the machine's first, as
// the query reads them); nothing when neither does.
std::optional<std::wstring> run_entry() {
  const std::wstring key(platform::common::kRunKey.begin(), platform::common::kRunKey.end());
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    wchar_t data[2048];
    // In bytes, not characters, and overwritten by each call, so it is set afresh for each hive. A
    // value too long for the buffer makes the call fail and counts as not found.
    DWORD size = sizeof data;
    DWORD type = 0;
    // Any type is accepted here so that a value of the wrong type fails the check below instead of
    // passing for a missing one. For a string, RegGetValueW guarantees the closing null that the
    // conversion to wstring relies on.
    if (RegGetValueW(root, key.c_str(), L"Morvane", RRF_RT_ANY, &type, data, &size) ==
        ERROR_SUCCESS) {
      EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
      return std::wstring(data);
    }
  }
  return std::nullopt;
}

// The path expected in the Run entry: the running executable is this test, so that is what gets
// registered.
std::wstring this_program() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

class ProgramCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // As start-up registers it and the setup hook makes the state.
    app_.register_launch_at_startup({std::string(identity::kProductName), {"--startup"}});
    app_.manage(std::make_shared<state::DesktopState>(state::Preferences{}));
    (void)app_.launch_at_startup().disable();
  }
  void TearDown() override { (void)app_.launch_at_startup().disable(); }

  // A call from the settings page in the desktop window, through the program's own dispatch.
  platform::Reply call(std::string name, std::string args) {
    // The callback writes to this local, so the helper suits only commands that answer before
    // handle_command returns. With no answer, the test fails and the caller gets an error reply
    // instead of reading an empty optional.
    std::optional<platform::Reply> reply;
    platform::Caller caller{std::string(identity::kDesktopLabel), local_page_url("/index.html"),
                            true, true};
    controls::handle_command(app_, app::capabilities(),
                             {std::move(name), std::move(args), std::move(caller),
                              [&](platform::Reply answer) { reply = std::move(answer); }});
    EXPECT_TRUE(reply.has_value()) << "not answered at once";
    return reply.value_or(std::unexpected(std::string("no answer")));
  }

  Win32DesktopApp app_{kIdentifier};
};

TEST_F(ProgramCommands, SetStartupWritesAndClearsTheRunEntry) {
  ASSERT_EQ(call("set_startup", R"({"enabled":true})"), platform::Reply("null"));
  EXPECT_EQ(run_entry(), L"\"" + this_program() + L"\" --startup");
  const auto status = call("desktop_status", "{}");
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(status->find(R"("startup":true)"), std::string::npos) << *status;

  ASSERT_EQ(call("set_startup", R"({"enabled":false})"), platform::Reply("null"));
  EXPECT_EQ(run_entry(), std::nullopt);
  const auto after = call("desktop_status", "{}");
  ASSERT_TRUE(after.has_value());
  EXPECT_NE(after->find(R"("startup":false)"), std::string::npos) << *after;
}

TEST_F(ProgramCommands, SetStartupFromAnotherPageChangesNothing) {
  std::optional<platform::Reply> reply;
  // Same window label and flags as in call(); only the page's address differs, so the refusal must
  // come from the address.
  platform::Caller stranger{std::string(identity::kDesktopLabel), "https://example.com/", true,
                            true};
  controls::handle_command(app_, app::capabilities(),
                           {"set_startup", R"({"enabled":true})", std::move(stranger),
                            [&](platform::Reply answer) { reply = std::move(answer); }});
  ASSERT_TRUE(reply.has_value());
  // The outer optional says an answer came, the inner result that it was an error.
  EXPECT_FALSE(reply->has_value());
  EXPECT_EQ(run_entry(), std::nullopt);
}

// Frame windows from the core's specs, without a web view (Wine has no runtime), on a loop of
// the test's own thread as the program's is the entry point's.
class Frames : public ::testing::Test {
 protected:
  std::shared_ptr<FrameWindow> make(const platform::WindowSpec& spec,
                                    platform::WindowHooks hooks = {}) {
    auto made = FrameWindow::create(loop_, nullptr, app_, spec, "", std::move(hooks), {});
    EXPECT_TRUE(made.has_value());
    return made.value_or(nullptr);
  }
  // Scaled from logical pixels at the window's DPI.
  static LONG scaled(HWND window, int logical) {
    return MulDiv(logical, static_cast<int>(GetDpiForWindow(window)), USER_DEFAULT_SCREEN_DPI);
  }
  static SIZE client_size(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
  }
  // Runs `work` on a worker while this thread serves the loop, as the program's tasks do.
  template <class Work>
  void from_worker(Work work) {
    std::thread worker([&] {
      work();
      (void)loop_.quit(0);
    });
    loop_.run_messages();
    worker.join();
  }

  Win32DesktopApp app_{kIdentifier};
  morvane::backends::win32::UiLoop loop_{morvane::backends::win32::UiLoop::Home::kCallingThread};
};

struct SizeCase {
  const char* name;
  platform::WindowSpec spec;
  SIZE size;   // of the page, in logical pixels
  SIZE least;  // likewise
};

class FrameSizes : public Frames, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FrameSizes, TakeTheSpecsSizeTitleAndLeastSize) {
  const auto& spec = GetParam().spec;
  const auto frame = make(spec);
  ASSERT_NE(frame, nullptr);
  HWND window = frame->handle();
  EXPECT_TRUE(IsWindowVisible(window));
  const SIZE client = client_size(window);
  EXPECT_EQ(client.cx, scaled(window, GetParam().size.cx));
  EXPECT_EQ(client.cy, scaled(window, GetParam().size.cy));
  wchar_t title[128] = {};
  GetWindowTextW(window, title, 128);
  EXPECT_EQ(std::wstring(title), std::wstring(spec.title.begin(), spec.title.end()));

  // Asked to shrink far below its least size, it stops there.
  SetWindowPos(window, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  // The 100 by 100 asked for is the outer size in physical pixels. At 96 DPI the desktop window's
  // page must still measure 650 by 560, and at 144 DPI 975 by 840.
  const SIZE least = client_size(window);
  EXPECT_EQ(least.cx, scaled(window, GetParam().least.cx));
  EXPECT_EQ(least.cy, scaled(window, GetParam().least.cy));
}

INSTANTIATE_TEST_SUITE_P(
    Program, FrameSizes,
    ::testing::Values(
        SizeCase{"Desktop", app::desktop_window_spec(), {780, 640}, {650, 560}},
        SizeCase{"Workspace", workspace::workspace_window_spec(), {1280, 820}, {850, 600}}),
    [](const auto& row) { return std::string(row.param.name); });

// The test's screen holds both windows at their sizes (see CMakeLists.txt); a window larger than
// its screen is fitted, with its frame, into the work area, and never below its least size.
TEST_F(Frames, AWindowLargerThanItsScreenFitsTheWorkArea) {
  struct Row {
    const char* name;
    int width, height, min_width, min_height;
    bool fits;  // else the least size is kept
  };
  const Row rows[] = {
      {"larger than the screen", 6000, 5000, 300, 200, true},
      {"a least size larger than the screen", 6000, 5000, 5000, 4000, false},
  };
  for (const auto& row : rows) {
    auto spec = workspace::workspace_window_spec();
    spec.width = row.width;
    spec.height = row.height;
    spec.min_width = row.min_width;
    spec.min_height = row.min_height;
    const auto frame = make(spec);
    ASSERT_NE(frame, nullptr) << row.name;
    HWND window = frame->handle();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    RECT outer{};
    GetWindowRect(window, &outer);
    const SIZE client = client_size(window);
    if (row.fits) {
      EXPECT_GE(outer.left, monitor.rcWork.left) << row.name;
      EXPECT_GE(outer.top, monitor.rcWork.top) << row.name;
      EXPECT_LE(outer.right, monitor.rcWork.right) << row.name;
      EXPECT_LE(outer.bottom, monitor.rcWork.bottom) << row.name;
      // As large as the work area allows, not merely inside it.
      EXPECT_GE(outer.right - outer.left, monitor.rcWork.right - monitor.rcWork.left - 2)
          << row.name;
    } else {
      EXPECT_EQ(client.cx, scaled(window, row.min_width)) << row.name;
      EXPECT_EQ(client.cy, scaled(window, row.min_height)) << row.name;
    }
  }
}

TEST_F(Frames, CarryTheProgramsIconAtTheSystemsSizes) {
  const auto frame = make(app::desktop_window_spec());
  ASSERT_NE(frame, nullptr);
  for (const auto& [which, metric] :
       {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    auto icon = reinterpret_cast<HICON>(
        SendMessageW(frame->handle(), WM_GETICON, static_cast<WPARAM>(which), 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    // A monochrome icon has no colour bitmap, so its mask is measured instead. GetIconInfo makes
    // new bitmaps that the caller must delete; the icon itself stays the window's and is not
    // destroyed here.
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(metric));
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
}

int icon_width(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

// The sizes a window and the tray ask for at 100 %, 125 %, 150 % and 200 %: a size asked for
// after another is that size, not the one loaded first, whether the file has an image of it
// (16, 24, 32, 48) or not (20, 40).
TEST(AppIcon, EachSizeIsMadeForWhatItIs) {
  for (const int size : {32, 16, 20, 24, 40, 48, 64}) {
    const HICON icon = app_icon(size, size);
    ASSERT_NE(icon, nullptr) << size;
    EXPECT_EQ(icon_width(icon), size) << size;
    EXPECT_EQ(app_icon(size, size), icon) << "made again: " << size;
  }
}

TEST_F(Frames, ACloseTheCoreKeepsHidesTheWindow) {
  int asked = 0;
  const auto frame =
      make(app::desktop_window_spec(),
           {[&](platform::Window& closing) {
              ++asked;
              platform::WindowEvent event(platform::WindowEventKind::kCloseRequested);
              app::on_window_event(app_, closing, event);
              return event.vetoed();
            },
            nullptr, nullptr, nullptr, nullptr});
  ASSERT_NE(frame, nullptr);
  SendMessageW(frame->handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(asked, 1);
  ASSERT_NE(frame->handle(), nullptr);
  EXPECT_TRUE(IsWindow(frame->handle()));
  EXPECT_FALSE(IsWindowVisible(frame->handle()));
}

TEST_F(Frames, ACloseNobodyKeepsDestroysTheWindow) {
  int gone = 0;
  const auto frame = make(app::desktop_window_spec(), {[](platform::Window&) { return false; },
                                                       nullptr, [&] { ++gone; }, nullptr, nullptr});
  ASSERT_NE(frame, nullptr);
  HWND window = frame->handle();
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(gone, 1);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(frame->handle(), nullptr);
  EXPECT_FALSE(frame->show().has_value());
}

TEST_F(Frames, HideShowAndFocusFromAWorkerAreCarriedOutOnTheLoop) {
  const auto frame = make(app::desktop_window_spec());
  ASSERT_NE(frame, nullptr);
  std::expected<void, platform::Error> hidden, shown, focused;
  from_worker([&] { hidden = frame->hide(); });
  EXPECT_TRUE(hidden.has_value());
  EXPECT_FALSE(IsWindowVisible(frame->handle()));
  // Minimised first, so that the last check proves show and focus brought it back.
  ShowWindow(frame->handle(), SW_MINIMIZE);
  from_worker([&] {
    shown = frame->show();
    focused = frame->focus();
  });
  EXPECT_TRUE(shown.has_value());
  EXPECT_TRUE(focused.has_value());
  EXPECT_TRUE(IsWindowVisible(frame->handle()));
  // Bringing a window forward restores it from the taskbar.
  EXPECT_FALSE(IsIconic(frame->handle()));
}

}  // namespace
}  // namespace morvane::backends::win32

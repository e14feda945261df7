// The services that live on the services' window thread (hot key, tray, notifications) and the
// single-instance hand-over, against the real Win32 API under Wine, which needs no display for
// them. What a person sees (the icon, the menu, the balloon, a key press) is not checked here.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "backends/win32/hotkey.hpp"
#include "backends/win32/single_instance.hpp"
#include "backends/win32/tray.hpp"
#include "backends/win32/ui_loop.hpp"
#include "backends/win32/win32_text.hpp"

namespace morvane::backends::win32 {
namespace {

using platform::ErrorKind;

TEST(HotKey, ReadsTheProgramsNotation) {
  struct Row {
    std::string_view shortcut;
    std::optional<HotKey> hot_key;
  };
  const Row rows[] = {
      {"Ctrl+Shift+D", HotKey{MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT, 'D'}},
      {"Control+d", HotKey{MOD_CONTROL | MOD_NOREPEAT, 'D'}},
      {"Alt+F4", HotKey{MOD_ALT | MOD_NOREPEAT, VK_F4}},
      {"Shift+7", HotKey{MOD_SHIFT | MOD_NOREPEAT, '7'}},
      {"F24", HotKey{MOD_NOREPEAT, VK_F24}},
      {"Ctrl+F25", std::nullopt},
      {"Ctrl+F", HotKey{MOD_CONTROL | MOD_NOREPEAT, 'F'}},
      {"Ctrl+Enter", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"Hyper+D", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(hot_key_for(row.shortcut), row.hot_key) << row.shortcut;
}

TEST(UiLoop, RunsWorkOnItsOwnThread) {
  UiLoop loop;
  ASSERT_TRUE(loop.started().has_value());
  const auto caller = std::this_thread::get_id();
  const auto ran_on = loop.run([&]() -> std::expected<std::thread::id, platform::Error> {
    EXPECT_TRUE(loop.on_loop_thread());
    return std::this_thread::get_id();
  });
  ASSERT_TRUE(ran_on.has_value());
  EXPECT_NE(*ran_on, caller);
}

// The program's loop on a thread of its own, as the entry point runs it: served until quit, then
// kept (not destroyed) until the test lets it go.
TEST(UiLoop, WorkAskedOnceTheLoopHasEndedIsAnErrorNotAWaitForEver) {
  std::promise<UiLoop*> made;
  std::promise<int> ended;
  std::promise<void> may_go;
  std::thread home([&] {
    UiLoop loop(UiLoop::Home::kCallingThread);
    made.set_value(&loop);
    const int status = loop.run_messages();
    loop.end();
    ended.set_value(status);
    may_go.get_future().wait();
  });
  UiLoop* loop = made.get_future().get();
  ASSERT_TRUE(loop->started().has_value());
  const auto served = loop->run([]() -> std::expected<int, platform::Error> { return 7; });
  ASSERT_TRUE(served.has_value()) << served.error().message;
  EXPECT_EQ(*served, 7);
  ASSERT_TRUE(loop->quit(3));
  EXPECT_EQ(ended.get_future().get(), 3);

  // From a thread that is left behind should it wait for ever, so that the test fails instead.
  auto answer = std::make_shared<std::promise<std::expected<int, platform::Error>>>();
  auto answered = answer->get_future();
  auto ran = std::make_shared<std::atomic<bool>>(false);
  std::thread([loop, answer, ran] {
    answer->set_value(loop->run([ran]() -> std::expected<int, platform::Error> {
      *ran = true;
      return 1;
    }));
  }).detach();
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "the caller waits for a loop that has ended";
  EXPECT_FALSE(answered.get().has_value());
  EXPECT_FALSE(ran->load());
  EXPECT_FALSE(loop->post([] {}));
  may_go.set_value();
  home.join();
}

TEST(UiLoopDeathTest, WindowThreadOnlyCallsFromAnotherThreadEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  UiLoop loop;
  ASSERT_TRUE(loop.started().has_value());
  EXPECT_DEATH(loop.on_message(WM_APP + 8, nullptr), "window-thread-only");
}

TEST(HotKey, ACombinationHeldElsewhereIsRefused) {
  UiLoop first_loop;
  UiLoop second_loop;
  HotKeyShortcut first(first_loop, nullptr);
  HotKeyShortcut second(second_loop, nullptr);
  ASSERT_TRUE(first.register_shortcut("Ctrl+Shift+D").has_value());
  const auto refused = second.register_shortcut("Ctrl+Shift+D");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ErrorKind::kRefused);
  EXPECT_TRUE(second.register_shortcut("Ctrl+Shift+E").has_value());
  EXPECT_FALSE(second.register_shortcut("Ctrl+Enter").has_value());
}

TEST(Tray, ShowsNoNotificationWithoutItsIconAndRefusesAnEmptyMenu) {
  UiLoop loop;
  NotifyIconTray tray(loop);
  BalloonNotifier notifier(tray);
  EXPECT_FALSE(notifier.show({"Morvane callback reminder", "A callback is due."}).has_value());
  EXPECT_FALSE(tray.create_menu_item({"", "Show Morvane", true, std::nullopt}).has_value());
  EXPECT_FALSE(tray.create_menu({}).has_value());
  const auto item = tray.create_menu_item({"open", "Show Morvane", true, std::nullopt});
  ASSERT_TRUE(item.has_value());
  EXPECT_TRUE(tray.create_menu({*item}).has_value());
}

class Launches {
 public:
  InstanceGuard::Deliver deliver() {
    return [this](platform::common::Launch launch) {
      std::lock_guard lock(mutex_);
      launches_.push_back(std::move(launch));
      arrived_.notify_all();
    };
  }
  std::vector<platform::common::Launch> taken() {
    std::lock_guard lock(mutex_);
    return launches_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<platform::common::Launch> launches_;
};

constexpr std::string_view kTestIdentifier = "app.morvane.desktop.instance-test";
constexpr auto kPatience = std::chrono::seconds(10);

TEST(SingleInstance, ALaterLaunchIsHandedToTheRunningInstance) {
  Launches launches;
  InstanceGuard running{std::string(kTestIdentifier)};
  ASSERT_EQ(running.claim(current_launch(), kPatience), InstanceGuard::Role::kPrimary);
  ASSERT_TRUE(running.serve(launches.deliver()).has_value());

  const platform::common::Launch later{{"--startup", "two words", R"(say "hi")"},
                                       R"(C:\Users\Ann Lee)"};
  InstanceGuard second{std::string(kTestIdentifier)};
  ASSERT_EQ(second.claim(later, kPatience), InstanceGuard::Role::kHandedOver);
  // The running instance delivers before it answers, so the launch is there already.
  EXPECT_EQ(launches.taken(), std::vector{later});

  // Given up, the instance lets the next launch become the running one.
  running.release();
  InstanceGuard next{std::string(kTestIdentifier)};
  EXPECT_EQ(next.claim(later, kPatience), InstanceGuard::Role::kPrimary);
}

TEST(SingleInstance, AnInstanceThatNeverAnswersEndsTheWaitAsATimeOut) {
  InstanceGuard running{std::string(kTestIdentifier)};
  ASSERT_EQ(running.claim(current_launch(), kPatience), InstanceGuard::Role::kPrimary);
  InstanceGuard second{std::string(kTestIdentifier)};
  const auto role = second.claim(current_launch(), std::chrono::milliseconds(200));
  ASSERT_FALSE(role.has_value());
  EXPECT_EQ(role.error().kind, ErrorKind::kTimedOut);
}

// The guard's window, as another program finds it.
HWND guard_window() {
  const std::wstring type = widen(kTestIdentifier) + L".instance";
  return FindWindowExW(HWND_MESSAGE, nullptr, type.c_str(), nullptr);
}

// Runs this test program again as another process, running only `test` (a disabled one), and
// returns its exit status.
DWORD run_in_another_process(const std::wstring& test) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests " +
                      L"--gtest_filter=" + test;
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                      &process)) {
    return 100;
  }
  DWORD status = 101;
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &status);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

// Run by the test below in a process of its own: it sends the guard's window, found as any
// program of the user's finds it, data far larger than any launch.
TEST(SingleInstanceSender, DISABLED_SendsEightMebibytes) {
  HWND guard = guard_window();
  ASSERT_NE(guard, nullptr);
  std::string oversized(8 * 1024 * 1024, 'x');
  COPYDATASTRUCT data{};
  data.dwData = 0x4d564c31;  // the launch's tag
  data.cbData = static_cast<DWORD>(oversized.size());
  data.lpData = oversized.data();
  DWORD_PTR taken = FALSE;
  SendMessageTimeoutW(guard, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_BLOCK, 5000,
                      &taken);
  EXPECT_EQ(taken, static_cast<DWORD_PTR>(FALSE)) << "the oversized data was taken";
}

TEST(SingleInstance, AnOversizedMessageIsRefusedAndTheGuardServesOn) {
  Launches launches;
  InstanceGuard running{std::string(kTestIdentifier)};
  ASSERT_EQ(running.claim(current_launch(), kPatience), InstanceGuard::Role::kPrimary);
  ASSERT_TRUE(running.serve(launches.deliver()).has_value());
  ASSERT_NE(guard_window(), nullptr);
  EXPECT_EQ(run_in_another_process(L"SingleInstanceSender.DISABLED_SendsEightMebibytes"), 0U);

  const platform::common::Launch later{{"--startup"}, R"(C:\Users\Ann Lee)"};
  InstanceGuard second{std::string(kTestIdentifier)};
  EXPECT_EQ(second.claim(later, kPatience), InstanceGuard::Role::kHandedOver);
  EXPECT_EQ(launches.taken(), std::vector{later});
}

// Another program of the user's holds the instance's name, with no window to take launches: the
// program still starts, and is then the instance later launches are handed to.
TEST(SingleInstance, ANameHeldWithNoAnsweringWindowDoesNotStopTheStart) {
  const std::wstring name = L"Local\\" + widen(kTestIdentifier) + L".instance";
  struct Row {
    const char* name;
    std::function<HANDLE()> hold;
  };
  const Row rows[] = {
      {"the mutex", [&] { return CreateMutexW(nullptr, FALSE, name.c_str()); }},
      {"the mutex, owned", [&] { return CreateMutexW(nullptr, TRUE, name.c_str()); }},
      {"an object of another kind",
       [&] { return CreateEventW(nullptr, TRUE, FALSE, name.c_str()); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HANDLE held = row.hold();
    ASSERT_NE(held, nullptr);
    Launches launches;
    InstanceGuard starting{std::string(kTestIdentifier)};
    // Well past the time the guard gives a mutex to show its window, and short of the default.
    const auto role = starting.claim(current_launch(), std::chrono::seconds(15));
    ASSERT_TRUE(role.has_value()) << role.error().message;
    ASSERT_EQ(*role, InstanceGuard::Role::kPrimary);
    ASSERT_TRUE(starting.serve(launches.deliver()).has_value());
    const platform::common::Launch later{{"--startup"}, "C:\\"};
    InstanceGuard second{std::string(kTestIdentifier)};
    EXPECT_EQ(second.claim(later, kPatience), InstanceGuard::Role::kHandedOver);
    EXPECT_EQ(launches.taken(), std::vector{later});
    starting.release();
    CloseHandle(held);
  }
}

TEST(SingleInstance, OwnLaunchIsTheArgumentsAfterTheProgram) {
  const auto launch = current_launch();
  // This runner is started with one filter argument by its ctest line.
  ASSERT_FALSE(launch.args.empty());
  EXPECT_TRUE(launch.args.front().starts_with("--gtest_filter=")) << launch.args.front();
  EXPECT_FALSE(launch.cwd.empty());
}

}  // namespace
}  // namespace morvane::backends::win32

namespace morvane::backends::win32 {
namespace {

TEST(Tray, ShowsItsIconAndANotificationFromIt) {
  UiLoop loop;
  NotifyIconTray tray(loop);
  BalloonNotifier notifier(tray);
  const auto open = tray.create_menu_item({"open", "Show Morvane", true, std::nullopt});
  const auto settings =
      tray.create_menu_item({"settings", "Settings / update / quit\u2026", true, std::nullopt});
  ASSERT_TRUE(open.has_value() && settings.has_value());
  auto menu = tray.create_menu({*open, *settings});
  ASSERT_TRUE(menu.has_value());
  const auto icon = tray.create_icon("Morvane", std::move(*menu), [](std::string_view) {});
  ASSERT_TRUE(icon.has_value()) << icon.error().message;
  const auto shown = notifier.show(
      {"Morvane callback reminder", "A callback is due. Open Morvane to review your work."});
  EXPECT_TRUE(shown.has_value()) << shown.error().message;
}

}  // namespace
}  // namespace morvane::backends::win32

namespace morvane::backends::win32 {
namespace {

// Waits for a value another thread sets; the bound only ends a test whose event never comes.
template <class T>
class Arrival {
 public:
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
    arrived_.notify_all();
  }
  std::optional<T> wait() {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return value_.has_value(); });
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<T> value_;
};

void press(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs;
  for (const WORD key : keys) {
    INPUT down{};
    down.type = INPUT_KEYBOARD;
    down.ki.wVk = key;
    inputs.push_back(down);
  }
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
    INPUT up{};
    up.type = INPUT_KEYBOARD;
    up.ki.wVk = *key;
    up.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(up);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

TEST(Tray, AClickOpensTheMenuAndTheChosenItemIsHandedOver) {
  UiLoop loop;
  NotifyIconTray tray(loop);
  Arrival<std::string> chosen;
  const auto open = tray.create_menu_item({"open", "Show Morvane", true, std::nullopt});
  const auto settings =
      tray.create_menu_item({"settings", "Settings / update / quit\u2026", true, std::nullopt});
  auto menu = tray.create_menu({*open, *settings});
  ASSERT_TRUE(menu.has_value());
  ASSERT_TRUE(tray.create_icon("Morvane", std::move(*menu),
                               [&](std::string_view id) { chosen.set(std::string(id)); })
                  .has_value());
  // What the notification area sends the icon's window when the user clicks the icon.
  PostMessageW(loop.window(), kTrayMessage, 1, WM_LBUTTONUP);
  // Once the menu is up, the keyboard goes to it: down twice to the second item, then Enter.
  HWND popup = nullptr;
  for (int i = 0; i < 200 && popup == nullptr; ++i) {
    popup = FindWindowW(L"#32768", nullptr);
    if (popup == nullptr) Sleep(50);
  }
  ASSERT_NE(popup, nullptr) << "no menu opened";
  press({VK_DOWN});
  press({VK_DOWN});
  press({VK_RETURN});
  EXPECT_EQ(chosen.wait(), "settings");
}

TEST(HotKey, APressOfTheCombinationReachesTheHandler) {
  UiLoop loop;
  Arrival<std::pair<std::string, platform::ShortcutState>> pressed;
  HotKeyShortcut shortcut(loop, [&](std::string_view which, platform::ShortcutState state) {
    pressed.set({std::string(which), state});
  });
  ASSERT_TRUE(shortcut.register_shortcut("Ctrl+Shift+D").has_value());
  press({VK_CONTROL, VK_SHIFT, 'D'});
  const auto event = pressed.wait();
  ASSERT_TRUE(event.has_value()) << "no hot key event";
  EXPECT_EQ(event->first, "Ctrl+Shift+D");
  EXPECT_EQ(event->second, platform::ShortcutState::kPressed);
}

}  // namespace
}  // namespace morvane::backends::win32

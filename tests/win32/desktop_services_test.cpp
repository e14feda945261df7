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
#include "backends/win32/shell_start.hpp"
#include "backends/win32/single_instance.hpp"
#include "backends/win32/tray.hpp"
#include "backends/win32/ui_loop.hpp"
#include "backends/win32/win32_text.hpp"

namespace morvane::backends::win32 {
namespace {

using platform::ErrorKind;

// Exercises shortcut parsing, the loop thread, the tray with its notifier, and the launch
// hand-over by calling them as a program would. A tray or shortcut is built on a UiLoop declared
// before it, so the loop is destroyed after it. The tray's calls feed one another: items make a
// menu, the menu goes into the icon, and a notification needs that icon. An InstanceGuard first
// claims a role, then serves later launches, then releases. Results that arrive on another thread
// are collected through the mutex-guarded Launches and Arrival.
TEST(HotKey, ReadsTheProgramsNotation) {
  struct Row {
    std::string_view shortcut;
    std::optional<HotKey> hot_key;
  };
  // Accepted rows all carry MOD_NOREPEAT, so holding the keys down gives no repeated hot-key
  // messages. "Control+d" expects 'D' because a letter's virtual-key code is its capital. "Ctrl+F"
  // is the letter, while "Ctrl+F25" goes one past VK_F24, the last function key.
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
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which this lambda's
    // return type does not allow.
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
  // In this style the child process runs the test again from its start, so it has a loop and a
  // loop thread of its own when it reaches the fatal call.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  UiLoop loop;
  ASSERT_TRUE(loop.started().has_value());
  EXPECT_DEATH(loop.on_message(WM_APP + 8, nullptr), "window-thread-only");
}

TEST(HotKey, ACombinationHeldElsewhereIsRefused) {
  UiLoop first_loop;
  UiLoop second_loop;
  // The handlers may be null because this test only registers combinations and presses none.
  HotKeyShortcut first(first_loop, nullptr);
  HotKeyShortcut second(second_loop, nullptr);
  ASSERT_TRUE(first.register_shortcut("Ctrl+Shift+D").has_value());
  const auto refused = second.register_shortcut("Ctrl+Shift+D");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ErrorKind::kRefused);
  // A refusal leaves the object usable: a free combination still registers. The next line fails
  // for another reason, since "Ctrl+Enter" has no hot key in the notation.
  EXPECT_TRUE(second.register_shortcut("Ctrl+Shift+E").has_value());
  EXPECT_FALSE(second.register_shortcut("Ctrl+Enter").has_value());
}

TEST(Tray, ShowsNoNotificationWithoutItsIconAndRefusesAnEmptyMenu) {
  UiLoop loop;
  NotifyIconTray tray(loop);
  BalloonNotifier notifier(tray);
  EXPECT_FALSE(notifier.show({"Morvane callback reminder", "A callback is due."}).has_value());
  // The empty first field is the id, the text the icon's handler is given when the item is chosen.
  EXPECT_FALSE(tray.create_menu_item({"", "Show Morvane", true, std::nullopt}).has_value());
  EXPECT_FALSE(tray.create_menu({}).has_value());
  const auto item = tray.create_menu_item({"open", "Show Morvane", true, std::nullopt});
  ASSERT_TRUE(item.has_value());
  EXPECT_TRUE(tray.create_menu({*item}).has_value());
}

class Launches {
 public:
  // The returned function keeps a pointer to this object, so the object must outlive the guard
  // that serves with it.
  InstanceGuard::Deliver deliver() {
    return [this](platform::common::Launch launch) {
      std::lock_guard lock(mutex_);
      launches_.push_back(std::move(launch));
      arrived_.notify_all();
    };
  }
  // Returns a copy made under the lock, so the caller can compare it while deliveries go on.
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
  // The braces matter: with parentheses this line would declare a function taking a std::string
  // parameter, not a guard.
  InstanceGuard running{std::string(kTestIdentifier)};
  ASSERT_EQ(running.claim(current_launch(), kPatience), InstanceGuard::Role::kPrimary);
  // Must come before the second claim; a primary that does not serve leaves the later launch
  // waiting until its time runs out.
  ASSERT_TRUE(running.serve(launches.deliver()).has_value());

  // Spaces, embedded quotes and backslashes are what a careless hand-over would split or alter,
  // and the comparison below requires each argument and the folder back unchanged.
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

TEST(SingleInstance, TheRunningInstanceIsGivenTheForegroundBeforeItTakesTheLaunch) {
  Launches launches;
  InstanceGuard running{std::string(kTestIdentifier)};
  ASSERT_EQ(running.claim(current_launch(), kPatience), InstanceGuard::Role::kPrimary);
  ASSERT_TRUE(running.serve(launches.deliver()).has_value());

  std::vector<DWORD> allowed;
  std::size_t taken_before = 0;
  InstanceGuard second{std::string(kTestIdentifier), [&](DWORD process_id) {
                         allowed.push_back(process_id);
                         taken_before = launches.taken().size();
                       }};
  ASSERT_EQ(second.claim(current_launch(), kPatience), InstanceGuard::Role::kHandedOver);
  // Both guards are this process's here; in the program the running instance is another.
  EXPECT_EQ(allowed, std::vector<DWORD>{GetCurrentProcessId()});
  EXPECT_EQ(taken_before, 0U) << "the right came after the hand-over";
  EXPECT_EQ(launches.taken().size(), 1U);
}

TEST(SingleInstance, AnInstanceThatNeverAnswersEndsTheWaitAsATimeOut) {
  // Holds the primary role but never calls serve, so nothing answers the second claim.
  InstanceGuard running{std::string(kTestIdentifier)};
  ASSERT_EQ(running.claim(current_launch(), kPatience), InstanceGuard::Role::kPrimary);
  InstanceGuard second{std::string(kTestIdentifier)};
  // A short limit, since the test lasts at least this long; the result is an error and not a role,
  // so a caller can tell it from a hand-over.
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

// Passes only when the runner is started with the filter as its first argument; the program's own
// path must not appear in the list.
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
  // GoogleTest evaluates the streamed message only on failure, so error() is not called on a
  // result that holds a value.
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
  // Stores the value before notifying, under the lock the waiter checks with; a second call
  // replaces the first value.
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
    arrived_.notify_all();
  }
  // Returns at once if the value was set before the call, because the predicate is checked before
  // sleeping. After twenty seconds without a value it returns an empty optional.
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

// Sends the keys as a chord to whatever has the keyboard, not to a chosen window. Ctrl, Shift, D
// becomes six events: Ctrl, Shift and D down, then D, Shift and Ctrl up.
void press(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs;
  for (const WORD key : keys) {
    INPUT down{};
    down.type = INPUT_KEYBOARD;
    down.ki.wVk = key;
    inputs.push_back(down);
  }
  // Released in reverse, so modifiers listed first stay held until the last key is up.
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
    INPUT up{};
    up.type = INPUT_KEYBOARD;
    up.ki.wVk = *key;
    up.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(up);
  }
  // One call for the whole chord keeps other keyboard input from landing between its events.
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
  // Posting returns before the loop thread has opened the menu, so this polls for it, for about
  // ten seconds at most (200 tries, 50 ms apart).
  for (int i = 0; i < 200 && popup == nullptr; ++i) {
    // "#32768" is the window class Windows gives to menus.
    popup = FindWindowW(L"#32768", nullptr);
    if (popup == nullptr) Sleep(50);
  }
  ASSERT_NE(popup, nullptr) << "no menu opened";
  // The first Down highlights "open" and the second "settings", so the test would notice a handler
  // that always got the first item.
  press({VK_DOWN});
  press({VK_DOWN});
  press({VK_RETURN});
  // An empty optional never equals a string, so a choice that does not arrive fails here too.
  EXPECT_EQ(chosen.wait(), "settings");
}

TEST(HotKey, APressOfTheCombinationReachesTheHandler) {
  UiLoop loop;
  // Declared before the shortcut whose handler refers to it, so it is destroyed after that
  // shortcut.
  Arrival<std::pair<std::string, platform::ShortcutState>> pressed;
  HotKeyShortcut shortcut(loop, [&](std::string_view which, platform::ShortcutState state) {
    // Copies the text into a string, so the stored event does not depend on the view once the
    // handler returns.
    pressed.set({std::string(which), state});
  });
  ASSERT_TRUE(shortcut.register_shortcut("Ctrl+Shift+D").has_value());
  press({VK_CONTROL, VK_SHIFT, 'D'});
  const auto event = pressed.wait();
  // Stops the test on a time-out, before the empty optional would be dereferenced below.
  ASSERT_TRUE(event.has_value()) << "no hot key event";
  EXPECT_EQ(event->first, "Ctrl+Shift+D");
  EXPECT_EQ(event->second, platform::ShortcutState::kPressed);
}

}  // namespace
}  // namespace morvane::backends::win32

namespace morvane::backends::win32 {
namespace {

// The icon as the shell knows it: the loop's window and the tray's one icon.
NOTIFYICONDATAW shell_icon(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = 1;
  return data;
}

// Whether the shell holds the icon: a modify of an icon it does not have fails.
bool shell_has_icon(HWND window) {
  auto data = shell_icon(window);
  data.uFlags = NIF_TIP;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// What Explorer's restart does to the program: the icon is gone from the new taskbar.
void forget_icon(HWND window) {
  auto data = shell_icon(window);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  ASSERT_FALSE(shell_has_icon(window));
}

// Waits up to ten seconds for `condition`; another thread or process brings it about.
template <class Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    Sleep(50);
  }
  return condition();
}

platform::Menu tray_menu(NotifyIconTray& tray) {
  const auto open = tray.create_menu_item({"open", "Show Morvane", true, std::nullopt});
  return tray.create_menu({*open}).value();
}

TEST(Tray, ComesBackWhenExplorerMakesTheTaskbarAnew) {
  UiLoop loop;
  NotifyIconTray tray(loop);
  ASSERT_TRUE(tray.create_icon("Morvane", tray_menu(tray), nullptr).has_value());
  ASSERT_TRUE(shell_has_icon(loop.window()));
  forget_icon(loop.window());
  // As Explorer announces itself once its taskbar is up, to every top-level window.
  PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(eventually([&] { return shell_has_icon(loop.window()); }));
  EXPECT_TRUE(tray.shown());
}

TEST(Tray, ANotificationBringsBackAnIconTheShellLost) {
  UiLoop loop;
  NotifyIconTray tray(loop);
  BalloonNotifier notifier(tray);
  ASSERT_TRUE(tray.create_icon("Morvane", tray_menu(tray), nullptr).has_value());
  forget_icon(loop.window());
  const auto shown = notifier.show({"Morvane callback reminder", "A callback is due."});
  EXPECT_TRUE(shown.has_value()) << shown.error().message;
  EXPECT_TRUE(shell_has_icon(loop.window()));
}

// A shell that refuses to add the icon until `ready` is set, as the notification area does
// before Explorer has made the taskbar at sign-in; then the real one.
struct LateTaskbar {
  std::atomic<bool> ready{false};
  std::atomic<int> refused{0};
  NotifyIconCall call() {
    return [this](DWORD message, NOTIFYICONDATAW& data) {
      if (!ready) {
        ++refused;
        return false;
      }
      return Shell_NotifyIconW(message, &data) != FALSE;
    };
  }
};

TEST(Tray, AtSignInTheIconIsAskedForAgainUntilTheTaskbarTakesIt) {
  struct Row {
    const char* name;
    std::chrono::milliseconds pause;
    bool announce;  // the taskbar's broadcast, rather than the next try, brings it
  };
  for (const auto& row : {Row{"asked again", std::chrono::milliseconds(50), false},
                          Row{"on the broadcast", std::chrono::minutes(5), true}}) {
    UiLoop loop;
    LateTaskbar taskbar;
    std::atomic<bool> gave_up{false};
    NotifyIconTray tray(loop, {taskbar.call(), std::chrono::minutes(5), row.pause,
                               [&](platform::Error) { gave_up = true; }, nullptr});
    ASSERT_TRUE(tray.create_icon("Morvane", tray_menu(tray), nullptr).has_value()) << row.name;
    EXPECT_FALSE(tray.shown()) << row.name;
    if (!row.announce) {
      EXPECT_TRUE(eventually([&] { return taskbar.refused > 2; })) << row.name;
    }
    taskbar.ready = true;
    if (row.announce) PostMessageW(loop.window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(eventually([&] { return shell_has_icon(loop.window()); })) << row.name;
    EXPECT_TRUE(tray.shown()) << row.name;
    EXPECT_FALSE(gave_up) << row.name;
  }
}

TEST(Tray, ATaskbarThatNeverComesEndsTheWaitAsAFailure) {
  UiLoop loop;
  LateTaskbar never;
  Arrival<std::string> gave_up;
  NotifyIconTray patient(
      loop, {never.call(), std::chrono::milliseconds(300), std::chrono::milliseconds(50),
             [&](platform::Error error) { gave_up.set(error.message); }, nullptr});
  ASSERT_TRUE(patient.create_icon("Morvane", tray_menu(patient), nullptr).has_value());
  EXPECT_EQ(gave_up.wait(), "tray icon could not be created");
  EXPECT_GT(never.refused.load(), 2);

  // Without patience the refusal is create_icon()'s own.
  UiLoop other;
  NotifyIconTray impatient(other, {never.call(), std::chrono::milliseconds(0),
                                   std::chrono::milliseconds(50), nullptr, nullptr});
  EXPECT_FALSE(impatient.create_icon("Morvane", tray_menu(impatient), nullptr).has_value());
}

TEST(Tray, AClickOnABalloonReachesItsHandlerAndNoOtherClickDoes) {
  UiLoop loop;
  std::atomic<int> clicked{0};
  NotifyIconTray tray(loop, {nullptr, std::chrono::minutes(2), std::chrono::seconds(2), nullptr,
                             [&] { ++clicked; }});
  Arrival<std::string> chosen;
  ASSERT_TRUE(tray.create_icon("Morvane", tray_menu(tray),
                               [&](std::string_view id) { chosen.set(std::string(id)); })
                  .has_value());
  // What the notification area sends when the balloon is clicked, closed, or times out.
  for (const LPARAM event : {NIN_BALLOONSHOW, NIN_BALLOONHIDE, NIN_BALLOONTIMEOUT}) {
    SendMessageW(loop.window(), kTrayMessage, 1, event);
  }
  EXPECT_EQ(clicked, 0);
  SendMessageW(loop.window(), kTrayMessage, 1, NIN_BALLOONUSERCLICK);
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(FindWindowW(L"#32768", nullptr), nullptr) << "a balloon's click opened the menu";
}

// A link handed out on the loop (a window's rule, inside a WebView2 event handler) reaches the
// shell only once that work has returned; from any other thread, at once.
TEST(UiLoop, ALinkHandedOutOnTheLoopReachesTheShellAfterTheWorkUnderWay) {
  UiLoop loop;
  std::mutex mutex;
  std::vector<std::wstring> opened;
  ShellOpener opener([&](const std::wstring& url) -> std::expected<void, platform::Error> {
    std::lock_guard lock(mutex);
    opened.push_back(url);
    return {};
  });
  opener.defer_on(&loop);
  const auto inside = loop.run([&]() -> std::expected<std::size_t, platform::Error> {
    if (auto handed = opener.open("tel:5550100"); !handed) return std::unexpected(handed.error());
    std::lock_guard lock(mutex);
    return opened.size();
  });
  EXPECT_EQ(inside, 0U) << "the shell was called inside the loop's work";
  // The loop's queue is in order: work posted after the link runs after it.
  ASSERT_TRUE(loop.run([]() -> std::expected<void, platform::Error> { return {}; }).has_value());
  ASSERT_TRUE(opener.open("mailto:desk@example.org").has_value());
  std::lock_guard lock(mutex);
  EXPECT_EQ(opened, (std::vector<std::wstring>{L"tel:5550100", L"mailto:desk@example.org"}));
}

TEST(UiLoop, AskedToCloseOrEndTheSessionItKeepsItsWindowAndPassesTheRequestOn) {
  UiLoop loop;
  std::mutex mutex;
  std::vector<UiLoop::EndRequest> requests;
  ASSERT_TRUE(loop.run([&]() -> std::expected<void, platform::Error> {
                    loop.on_end_request([&](UiLoop::EndRequest request) {
                      std::lock_guard lock(mutex);
                      requests.push_back(request);
                    });
                    return {};
                  })
                  .has_value());
  HWND window = loop.window();
  // What taskkill without /F sends every top-level window of the process.
  SendMessageW(window, WM_CLOSE, 0, 0);
  SendMessageW(window, WM_ENDSESSION, FALSE, 0);  // the end was called off: nothing to do
  SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(loop.window(), window);
  const auto still = loop.run([]() -> std::expected<int, platform::Error> { return 7; });
  EXPECT_EQ(still, 7);
  std::lock_guard lock(mutex);
  EXPECT_EQ(requests,
            (std::vector{UiLoop::EndRequest::kClose, UiLoop::EndRequest::kSessionEnding}));
}

}  // namespace
}  // namespace morvane::backends::win32

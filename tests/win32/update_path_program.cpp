// Plays the running program in the update path's test: the core's own update pass against the
// build's pilot channel (its workspace origin and demo key), over the WinHTTP transport, then the
// core's installation of the held update through the Windows installer starter, with this
// process's own arguments. Like the program it is the one instance while it runs and gives that
// up just before it ends, so the setup program it starts has to wait for it.
//
// It writes the update status text it ends with to the file MORVANE_UPDATE_STATUS_TO names, then
// ends: with 0 once the installer is started (the installation ends the process), 1 when the pass
// failed, 2 when nothing was held, 3 when the installer could not be started, 4 when another
// instance runs.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/config.hpp"
#include "backends/win32/shell_start.hpp"
#include "backends/win32/single_instance.hpp"
#include "backends/win32/winhttp_transport.hpp"
#include "identity/identity.hpp"
#include "state/desktop_state.hpp"
#include "support/fake_platform.hpp"
#include "updates/check.hpp"
#include "updates/install.hpp"
#include "updates/settings.hpp"

namespace morvane::backends::win32 {
namespace {

class WallClock final : public platform::Clock {
 public:
  [[nodiscard]] std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now();
  }
};

// The real services an update uses; everything else the pass never reaches, from the fakes.
class UpdatePathApp final : public platform::App {
 public:
  explicit UpdatePathApp(InstanceGuard& guard) : guard_(guard), args_(current_launch().args) {}

  std::shared_ptr<platform::Window> window(std::string_view label) override {
    return rest_.window(label);
  }
  std::expected<std::shared_ptr<platform::Window>, platform::Error> build_window(
      const platform::WindowSpec& spec) override {
    return rest_.build_window(spec);
  }
  platform::LaunchAtStartup& launch_at_startup() override { return rest_.launch_at_startup(); }
  platform::Notifier& notifier() override { return rest_.notifier(); }
  platform::ShellOpener& shell_opener() override { return rest_.shell_opener(); }
  platform::UpdaterTransport& updater() override { return transport_; }
  platform::InstallerStarter& installer_starter() override { return starter_; }
  platform::Paths& paths() override { return rest_.paths(); }
  platform::GlobalShortcut& global_shortcut() override { return rest_.global_shortcut(); }
  platform::Tray& tray() override { return rest_.tray(); }
  platform::PermissionPrompt& permission_prompt() override { return rest_.permission_prompt(); }
  platform::Executor& executor() override { return rest_.executor(); }
  const platform::Clock& clock() const override { return clock_; }
  const platform::AssetOrigin& asset_origin() const override { return rest_.asset_origin(); }
  const std::vector<std::string>& arguments() const override { return args_; }
  void exit(int status) override { end_process(status); }
  void cleanup_before_exit() override { guard_.release(); }
  void end_process(int status) override { ExitProcess(static_cast<UINT>(status)); }

 private:
  InstanceGuard& guard_;
  std::vector<std::string> args_;
  test_support::FakeApp rest_;
  WinHttpTransport transport_;
  ShellInstallerStarter starter_;
  WallClock clock_;
};

void report(const std::string& status) {
  if (const char* target = std::getenv("MORVANE_UPDATE_STATUS_TO")) {
    std::ofstream(target, std::ios::binary) << status;
  }
}

}  // namespace
}  // namespace morvane::backends::win32

int main() {
  using namespace morvane;
  namespace win32 = morvane::backends::win32;
  win32::InstanceGuard guard{std::string(identity::kIdentifier)};
  const auto role = guard.claim(win32::current_launch(), std::chrono::seconds(10));
  if (!role || *role != win32::InstanceGuard::Role::kPrimary) return 4;

  win32::UpdatePathApp app(guard);
  const auto state = std::make_shared<state::DesktopState>(state::Preferences{});
  app.manage(state);
  app.manage(std::make_shared<updates::UpdaterSettings>(app::updater_settings()));

  const auto checked = updates::run_update_check(app);
  win32::report(*state->update_status.lock());
  if (!checked) return 1;
  // Held under its lock, as the install command holds it; the process ends once the installer
  // starts.
  auto held = state->pending_update.lock();
  if (!held->has_value()) return 2;
  if (!updates::install(app, **held)) return 3;
  return 0;
}

// A fake application that went through the program's real start-up, with its settings folder in
// a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include "app/lifecycle.hpp"
#include "state/desktop_state.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"

namespace morvane::test_support {

class StartedApp : public ::testing::Test {
 protected:
  void SetUp() override {
    app.path_service.dir = dir.path() / "app.morvane.desktop";
    ASSERT_EQ(app::run_desktop(app, {}), 0);
    state = app.state<state::DesktopState>();
    ASSERT_NE(state, nullptr);
    desktop = app.fake_window("desktop");
    ASSERT_NE(desktop, nullptr);
    app.log.clear();
    app.built_specs.clear();
  }

  std::shared_ptr<FakeWindow> open_workspace_window(
      std::string url = "https://workspace.morvane.test/") {
    return app.add_window("workspace", std::move(url));
  }

  TempDir dir;
  FakeApp app;
  std::shared_ptr<state::DesktopState> state;
  std::shared_ptr<FakeWindow> desktop;
};

}  // namespace morvane::test_support

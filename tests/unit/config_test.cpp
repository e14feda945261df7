#include "app/config.hpp"

#include <gtest/gtest.h>

#include "support/fake_platform.hpp"

namespace morvane::app {
namespace {

TEST(Config, PolicyIsEightDirectivesInOrder) {
  EXPECT_EQ(content_security_policy(),
            "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
            "connect-src ipc: http://ipc.localhost; object-src 'none'; frame-src 'none'; "
            "base-uri 'none'");
}

TEST(Config, PermissionNamesComeFromCommandNames) {
  struct Row {
    std::string_view command, allow, deny;
  };
  const Row rows[] = {
      {"check_updates", "allow-check-updates", "deny-check-updates"},
      {"desktop_status", "allow-desktop-status", "deny-desktop-status"},
      {"install_update", "allow-install-update", "deny-install-update"},
      {"open_workspace", "allow-open-workspace", "deny-open-workspace"},
      {"quit_app", "allow-quit-app", "deny-quit-app"},
      {"reconnect_workspace", "allow-reconnect-workspace", "deny-reconnect-workspace"},
      {"set_notifications", "allow-set-notifications", "deny-set-notifications"},
      {"set_startup", "allow-set-startup", "deny-set-startup"},
      {"sync_reminders", "allow-sync-reminders", "deny-sync-reminders"},
  };
  ASSERT_EQ(std::size(rows), kCommandNames.size());
  for (std::size_t i = 0; i < kCommandNames.size(); ++i) {
    SCOPED_TRACE(rows[i].command);
    EXPECT_EQ(kCommandNames[i], rows[i].command);
    EXPECT_EQ(allow_permission(rows[i].command), rows[i].allow);
    EXPECT_EQ(deny_permission(rows[i].command), rows[i].deny);
  }
}

TEST(Config, TwoCapabilitiesGrantExactlyTheirCommands) {
  const auto& all = capabilities();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].identifier, "desktop");
  EXPECT_EQ(all[0].window_label, "desktop");
  EXPECT_EQ(all[0].context, PageContext::kLocal);
  EXPECT_EQ(all[0].permissions,
            (std::vector<std::string>{
                "allow-check-updates", "allow-desktop-status", "allow-install-update",
                "allow-open-workspace", "allow-quit-app", "allow-reconnect-workspace",
                "allow-set-notifications", "allow-set-startup", "core:default"}));
  EXPECT_EQ(all[1].identifier, "workspace");
  EXPECT_EQ(all[1].window_label, "workspace");
  EXPECT_EQ(all[1].context, PageContext::kRemote);
  EXPECT_EQ(all[1].url_pattern, "https://workspace.morvane.test/*");
  EXPECT_EQ(all[1].permissions, (std::vector<std::string>{"allow-sync-reminders"}));
}

TEST(Config, AdmissionByWindowAndPage) {
  const platform::AssetOrigin assets{"morvane", "morvane.localhost"};
  struct Row {
    const char* name;
    std::string_view command, label, url;
    bool admitted;
  };
  const Row rows[] = {
      {"local page, desktop control", "desktop_status", "desktop", "morvane://localhost/index.html",
       true},
      {"local page over http asset host", "quit_app", "desktop",
       "http://morvane.localhost/index.html", true},
      {"local page may not sync reminders", "sync_reminders", "desktop",
       "morvane://localhost/index.html", false},
      {"workspace page syncs reminders", "sync_reminders", "workspace",
       "https://workspace.morvane.test/calls", true},
      {"workspace root", "sync_reminders", "workspace", "https://workspace.morvane.test/", true},
      {"workspace page may not read status", "desktop_status", "workspace",
       "https://workspace.morvane.test/", false},
      {"other origin in workspace window", "sync_reminders", "workspace", "https://evil.test/",
       false},
      {"look-alike host", "sync_reminders", "workspace",
       "https://workspace.morvane.test.evil.test/", false},
      {"credentials before the host", "sync_reminders", "workspace",
       "https://workspace.morvane.test@evil.test/", false},
      {"user name on the workspace", "sync_reminders", "workspace",
       "https://me@workspace.morvane.test/", false},
      {"explicit non-default port", "sync_reminders", "workspace",
       "https://workspace.morvane.test:8443/", false},
      {"explicit default port", "sync_reminders", "workspace",
       "https://workspace.morvane.test:443/x", true},
      {"upper-case host", "sync_reminders", "workspace", "HTTPS://WORKSPACE.morvane.test/x", true},
      {"plain http workspace", "sync_reminders", "workspace", "http://workspace.morvane.test/",
       false},
      {"workspace origin in another window", "sync_reminders", "desktop",
       "https://workspace.morvane.test/", false},
      {"local page in the workspace window", "desktop_status", "workspace",
       "morvane://localhost/index.html", false},
      {"remote page in the desktop window", "desktop_status", "desktop",
       "https://workspace.morvane.test/", false},
      {"unknown command", "Quit_App", "desktop", "morvane://localhost/index.html", false},
      {"unparsable page URL", "desktop_status", "desktop", "not a url", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(admits(row.command, row.label, row.url, assets), row.admitted) << row.name;
  }
}

TEST(Config, DesktopWindowAndIdentity) {
  const auto spec = desktop_window_spec();
  EXPECT_EQ(spec.label, "desktop");
  EXPECT_EQ(spec.title, "Morvane Desktop");
  EXPECT_EQ(spec.content.kind, platform::ContentKind::kPackaged);
  EXPECT_EQ(spec.content.location, "index.html");
  EXPECT_EQ(std::pair(spec.width, spec.height), std::pair(780, 640));
  EXPECT_EQ(std::pair(spec.min_width, spec.min_height), std::pair(650, 560));
  EXPECT_EQ(kVersion, "0.1.1");
  EXPECT_EQ(kIdentifier, "app.morvane.desktop");
  EXPECT_EQ(updater_settings().install_mode, "passive");
  EXPECT_EQ(updater_settings().public_key.size(), 152u);
}

}  // namespace
}  // namespace morvane::app

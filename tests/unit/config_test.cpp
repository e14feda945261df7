/*
 * Pins the desktop app's configuration: the content security policy, the commands each page may
 * call, the desktop window and the identity values. The grants are checked from two sides. One
 * test compares them with lists written out here, and the next runs controls::admits over the
 * command table with one caller per page, then looks up each granted command in that table. A
 * separate table of page addresses tests the admission rule on near misses. Adding or removing a
 * command therefore means changing the written lists and the expected row count together.
 */
#include "app/config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "controls/commands.hpp"
#include "identity/identity.hpp"
#include "identity/version.hpp"
#include "support/fake_platform.hpp"

namespace morvane::app {
namespace {

// The policy as directive -> sources, so a rule can be asked of it.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  // Splits on semicolons, then on white space. For "default-src 'self'; object-src 'none'" the
  // second piece starts with a space, which the word extraction skips, giving the name object-src
  // with the single source 'none'. The quotes stay part of the source, so expectations must
  // include them.
  std::map<std::string, std::vector<std::string>> parsed;
  std::istringstream in(policy);
  for (std::string directive; std::getline(in, directive, ';');) {
    std::istringstream words(directive);
    std::string name;
    words >> name;
    EXPECT_FALSE(parsed.contains(name)) << name << " given twice: the browser keeps the first";
    // A repeated name fails the check above but does not stop the parse. Its sources are then
    // appended to those of the first occurrence.
    auto& sources = parsed[name];
    for (std::string source; words >> source;) sources.push_back(source);
  }
  return parsed;
}

TEST(Config, PolicyKeepsInlineScriptFramesAndPluginsOut) {
  // Not const, because the lookups below use operator[]. A directive missing from the policy reads
  // as an empty list and fails its comparison instead of throwing.
  auto policy = directives(content_security_policy());
  const std::vector<std::string> self_only{"'self'"};
  EXPECT_EQ(policy["default-src"], self_only);
  EXPECT_EQ(policy["script-src"], self_only) << "no inline script, no eval, no other host";
  EXPECT_EQ(policy["object-src"], std::vector<std::string>{"'none'"});
  EXPECT_EQ(policy["frame-src"], std::vector<std::string>{"'none'"});
  EXPECT_EQ(policy["base-uri"], std::vector<std::string>{"'none'"});
  // Goes over the whole policy, so directives not named above are covered as well. The substring
  // test catches 'unsafe-inline' and 'unsafe-eval' alike.
  for (const auto& [name, sources] : policy) {
    for (const auto& source : sources) {
      EXPECT_NE(source, "*") << name;
      EXPECT_EQ(source.find("unsafe"), std::string::npos) << name;
    }
  }
}

TEST(Config, PermissionNamesComeFromCommandNames) {
  // The permission is the command name with its underscores turned into hyphens, behind an allow-
  // or deny- prefix. Grants must be written in that form to match a command.
  EXPECT_EQ(controls::allow_permission("reconnect_workspace"), "allow-reconnect-workspace");
  EXPECT_EQ(controls::deny_permission("quit_app"), "deny-quit-app");
}

// The grants, written out here rather than read from the configuration: a command granted to a
// page, or a grant that goes, fails this test until it is changed too.
TEST(Config, TheTwoCapabilitiesGrantExactlyTheirCommands) {
  // The capabilities are read by position, desktop first. The size check is an ASSERT because the
  // indexing below would run past the end of a shorter list.
  const auto& all = capabilities();
  ASSERT_EQ(all.size(), 2u);
  const auto& desktop = all[0];
  EXPECT_EQ(desktop.identifier, "desktop");
  EXPECT_EQ(desktop.window_label, "desktop");
  EXPECT_EQ(desktop.context, controls::PageContext::kLocal);
  // Vectors compare element by element, so a changed order fails as well as a changed set. The
  // last entry, core:default, stands for no single command, and the next test skips it.
  EXPECT_EQ(desktop.permissions,
            (std::vector<std::string>{
                "allow-check-updates", "allow-desktop-status", "allow-install-update",
                "allow-open-workspace", "allow-quit-app", "allow-reconnect-workspace",
                "allow-set-notifications", "allow-set-startup", "core:default"}));
  const auto& workspace = all[1];
  EXPECT_EQ(workspace.identifier, "workspace");
  EXPECT_EQ(workspace.window_label, "workspace");
  EXPECT_EQ(workspace.context, controls::PageContext::kRemote);
  EXPECT_EQ(workspace.url_pattern, std::string(identity::kWorkspaceOrigin) + "/*");
  EXPECT_EQ(workspace.permissions, std::vector<std::string>{"allow-sync-reminders"});
}

// The table and the grants agree: every row is callable from exactly the page its caller test
// accepts, and every grant of a command names a row.
TEST(Config, EachPageGetsItsCommandsAndNoOther) {
  // Names the scheme that local_page's address starts with, so that admits can tell a packaged
  // page from a remote one.
  const platform::AssetOrigin assets{{{"morvane", std::nullopt}}};
  const platform::Caller local_page{"desktop", "morvane://localhost/index.html", true, true};
  const platform::Caller workspace_page{
      "workspace", std::string(identity::kWorkspaceOrigin) + "/calls", true, true};
  // Eight allow- grants on the desktop page and one on the workspace page make nine rows. Pinning
  // the count also keeps an empty table from passing the loop without a single check.
  ASSERT_EQ(controls::command_table().size(), 9u);
  for (const auto& command : controls::command_table()) {
    // One flag drives both expectations. A kLocalPage command must be admitted for local_page and
    // refused for workspace_page, and a command with another caller test the reverse. A command
    // granted to both pages, or to neither, fails one of the two.
    const bool local = command.caller_test == controls::CallerTest::kLocalPage;
    EXPECT_EQ(controls::admits(capabilities(), command.name, local_page, assets), local)
        << command.name;
    EXPECT_EQ(controls::admits(capabilities(), command.name, workspace_page, assets), !local)
        << command.name;
  }
  // The opposite direction: the loop above starts from the table, so it cannot notice a grant left
  // behind for a command that was renamed or removed.
  for (const auto& capability : capabilities()) {
    for (const auto& permission : capability.permissions) {
      if (permission == kCoreDefaultPermissions) continue;
      EXPECT_TRUE(std::ranges::any_of(controls::command_table(),
                                      [&](const auto& command) {
                                        // Compared in permission form, since the conversion used
                                        // here goes from command name to permission.
                                        return controls::allow_permission(command.name) ==
                                               permission;
                                      }))
          << permission << " names no command";
    }
  }
}

TEST(Config, AdmissionByWindowAndPage) {
  const platform::AssetOrigin assets{{{"morvane", std::nullopt}}};
  struct Row {
    const char* name;
    std::string_view command, label, url;
    bool admitted;
  };
  const Row rows[] = {
      {"local page, desktop control", "desktop_status", "desktop", "morvane://localhost/index.html",
       true},
      {"http on a host no backend here serves", "quit_app", "desktop",
       "http://morvane.localhost:8080/index.html", false},
      {"workspace root", "sync_reminders", "workspace", "https://workspace.morvane.test/", true},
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
    const platform::Caller caller{std::string(row.label), std::string(row.url), true, true};
    EXPECT_EQ(controls::admits(capabilities(), row.command, caller, assets), row.admitted)
        << row.name;
  }
}

TEST(Config, DesktopWindowAndIdentity) {
  const auto spec = desktop_window_spec();
  EXPECT_EQ(spec.label, "desktop");
  EXPECT_EQ(spec.title, "Morvane Desktop");
  EXPECT_EQ(spec.script_dialog_title, "Morvane Desktop");
  EXPECT_EQ(spec.content.kind, platform::ContentKind::kPackaged);
  EXPECT_EQ(spec.content.location, "index.html");
  // Compared as pairs so that a failure shows width and height together. The minimum size has to
  // stay within the opening size.
  EXPECT_EQ(std::pair(spec.width, spec.height), std::pair(780, 640));
  EXPECT_EQ(std::pair(spec.min_width, spec.min_height), std::pair(650, 560));
  // Written out as a literal, so a version change has to be made here too.
  EXPECT_EQ(identity::kVersion, "0.1.1");
  EXPECT_EQ(identity::kIdentifier, "app.morvane.desktop");
  EXPECT_EQ(updater_settings().install_mode, "passive");
  // Checks only that a key is configured, not which one.
  EXPECT_TRUE(updater_settings().public_key.has_value());
}

}  // namespace
}  // namespace morvane::app

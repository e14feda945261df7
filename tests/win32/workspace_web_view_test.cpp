// The WebView2 host carrying out the workspace window's own rules (workspace_window_spec), driven
// through the stand-in: which downloads go ahead, and which frames' navigations. WebView2 names
// no document for a download, so these show the host and the core placing it together.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backends/win32/web_view_host.hpp"
#include "identity/identity.hpp"
#include "support/fake_platform.hpp"
#include "win32/webview2_downloads.hpp"
#include "win32/webview2_stand_in.hpp"
#include "workspace/workspace_window.hpp"

namespace morvane::backends::win32 {
namespace {

using test_support::webview2::ComRef;
using test_support::webview2::download_starting;
using test_support::webview2::Environment;
using test_support::webview2::Later;
using test_support::webview2::make;
using test_support::webview2::WebView;

// An origin without a trailing slash, so the paths appended below start with one.
const std::string kWorkspace(identity::kWorkspaceOrigin);
const std::string kPartner = "https://partner.morvane.test";

class WorkspaceWebView : public ::testing::Test {
 protected:
  // HWND_MESSAGE makes a message-only window: it gives the host a valid parent handle without
  // showing anything on the desktop.
  WorkspaceWebView()
      : parent_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr)) {}
  ~WorkspaceWebView() override {
    // The host goes while its parent window still exists. Left to the member's own destruction, it
    // would go after DestroyWindow, since members are destroyed once this body has run.
    host.reset();
    DestroyWindow(parent_);
  }

  // A workspace window anew, its web view ready and showing the workspace's home page.
  WebView& ready() {
    // Without this reset the assignment below would construct the new host while the old one was
    // still alive on the same environment and parent.
    host.reset();
    host = std::make_unique<WebViewHost>(environment.get(), parent_, app, spec,
                                         workspace::workspace_home(), WebViewHost::Hooks{});
    auto made = environment->finish();
    Later::settle();
    return *made->view;
  }
  std::vector<std::string> handed_out() {
    // The copy is made under the lock, so callers compare a list that no other thread can change.
    const std::lock_guard lock(app.opener.mutex);
    return app.opener.opened;
  }

  test_support::FakeApp app;
  ComRef<Environment> environment = make<Environment>();
  HWND parent_;
  platform::WindowSpec spec = workspace::workspace_window_spec();
  // Declared last, so the app, environment and spec it is built from are constructed before it.
  std::unique_ptr<WebViewHost> host;
};

TEST_F(WorkspaceWebView, OnlyTheTopLevelWorkspaceDocumentsDownloadGoesAhead) {
  enum class Step { kTopLevel, kFrame, kCommit };
  struct Row {
    const char* name;
    std::vector<std::pair<Step, std::string>> before;
    std::string download;
    bool cancelled;
  };
  const std::string contract = kWorkspace + "/contract.pdf";
  const Row rows[] = {
      {"the workspace page's own attachment", {{Step::kTopLevel, contract}}, contract, false},
      {"a frame's URL of the workspace",
       {{Step::kFrame, kWorkspace + "/frame/contract.pdf"}},
       kWorkspace + "/frame/contract.pdf",
       true},
      {"a frame of another site",
       {{Step::kFrame, kPartner + "/contract.pdf"}},
       kPartner + "/contract.pdf",
       true},
      {"where the page went, but a frame went there since",
       {{Step::kTopLevel, contract}, {Step::kFrame, contract}},
       contract,
       true},
      {"a URL no navigation went to (a link's download attribute, a script's)",
       {{Step::kTopLevel, contract}},
       kWorkspace + "/other.pdf",
       true},
      {"another origin's document shown",
       {{Step::kCommit, kPartner + "/"}, {Step::kTopLevel, contract}},
       contract,
       true},
  };
  for (const auto& row : rows) {
    WebView& view = ready();
    // Navigations then only start, as one that turns into a download does; a document is committed
    // just where a row has a kCommit step.
    view.commit_navigations = false;
    for (const auto& [step, url] : row.before) {
      switch (step) {
        case Step::kTopLevel:
          // The navigation itself has to be let through, or a cancelled download afterwards would
          // prove nothing about the download rule.
          ASSERT_FALSE(view.navigation_starting(url, true)) << row.name << ": " << url;
          break;
        case Step::kFrame:
          ASSERT_FALSE(view.frame_navigation_starting(url, true)) << row.name << ": " << url;
          break;
        case Step::kCommit:
          view.commit(url);
          break;
      }
    }
    EXPECT_EQ(download_starting(view, row.download, "C:\\Users\\me\\Downloads\\contract.pdf"),
              row.cancelled)
        << row.name;
  }
  // The app is shared by all the rows, so this covers the refused downloads too: none was passed
  // to the browser instead.
  EXPECT_EQ(handed_out(), std::vector<std::string>{});
}

TEST_F(WorkspaceWebView, AFrameLoadsAsThePageAsksButForClearText) {
  WebView& view = ready();
  struct Row {
    const char* name;
    std::string url;
    bool user;
    bool cancelled;
  };
  const Row rows[] = {
      {"plain http of another site", "http://partner.morvane.test/card", false, true},
      {"plain http of the workspace host", "http://" + kWorkspace.substr(8) + "/card", true, true},
      {"a clear-text web socket's page", "ws://partner.morvane.test/", false, true},
      {"https of another site", kPartner + "/partner-card", false, false},
      {"https of another site, clicked", kPartner + "/carriers", true, false},
      {"the workspace's own", kWorkspace + "/frames", false, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(view.frame_navigation_starting(row.url, row.user), row.cancelled) << row.name;
  }
  // A frame's navigation is the page's business: nothing leaves for the browser.
  EXPECT_EQ(handed_out(), std::vector<std::string>{});
  // Whereas the window's own document leaving for that site does.
  EXPECT_TRUE(view.navigation_starting(kPartner + "/carriers", true));
  // Exactly one entry: the clicked frame row above used this same URL, and would have left a
  // second one had it been handed out.
  EXPECT_EQ(handed_out(), std::vector<std::string>{kPartner + "/carriers"});
}

}  // namespace
}  // namespace morvane::backends::win32

/*
 * Tests how the workspace window answers a page that asks for the microphone, the camera or
 * notifications. The fixture calls the handler from the window's specification, the fake prompt
 * stands in for the user, and the answers collect in order. A request is either put to the user,
 * answered from an earlier choice, or refused at once.
 */
#include "workspace/permissions.hpp"

#include <gtest/gtest.h>

#include "support/started_app.hpp"
#include "workspace/workspace_window.hpp"

namespace morvane::workspace {
namespace {

using platform::PermissionKind;

class Permissions : public test_support::StartedApp {
 protected:
  // Asks through the workspace window's own handler; the answer, once given, lands in `answers`.
  void request(PermissionKind kind, std::string_view page_url) {
    // The answer may come after this function has returned, so the callback holds the fixture and
    // no local variable.
    spec.on_permission_request(app, kind, page_url,
                               [this](bool granted) { answers.push_back(granted); });
  }

  platform::WindowSpec spec = workspace_window_spec();
  // In the order given; a request still waiting for the user adds nothing.
  std::vector<bool> answers;
};

TEST_F(Permissions, TheUserIsAskedOncePerOriginAndKind) {
  request(PermissionKind::kMicrophone, "https://workspace.morvane.test/calls");
  ASSERT_EQ(app.prompt.asked.size(), 1u);
  EXPECT_EQ(app.prompt.asked[0].window_label, "workspace");
  EXPECT_EQ(app.prompt.asked[0].text, "workspace.morvane.test wants to use your microphone.");
  EXPECT_TRUE(answers.empty()) << "the page waits for the user";
  ASSERT_TRUE(app.prompt.answer_next(true));

  // The same kind again, from another page of the origin: remembered, not asked.
  request(PermissionKind::kMicrophone, "https://workspace.morvane.test/other");
  // Another kind is a question of its own; a refusal is remembered too.
  request(PermissionKind::kNotifications, "https://workspace.morvane.test/");
  // Still two questions after three requests, because the second microphone request was answered
  // from memory.
  ASSERT_EQ(app.prompt.asked.size(), 2u);
  EXPECT_EQ(app.prompt.asked[1].text, "workspace.morvane.test wants to show notifications.");
  ASSERT_TRUE(app.prompt.answer_next(false));
  request(PermissionKind::kNotifications, "https://workspace.morvane.test/");
  EXPECT_EQ(app.prompt.asked.size(), 2u);
  // The user's yes and its repeat, then the user's no and its repeat.
  EXPECT_EQ(answers, (std::vector<bool>{true, true, false, false}));
}

TEST_F(Permissions, OtherOriginsAndOtherKindsAreRefusedWithoutAsking) {
  struct Row {
    const char* name;
    PermissionKind kind;
    std::string_view page_url;
  };
  // The first five rows fail on the page's origin, an empty URL included. The last has the right
  // origin and fails on the kind.
  const Row rows[] = {
      {"another origin", PermissionKind::kCamera, "https://evil.test/"},
      {"the workspace host on another port", PermissionKind::kCamera,
       "https://workspace.morvane.test:8443/"},
      {"the workspace host over http", PermissionKind::kCamera, "http://workspace.morvane.test/"},
      {"a page still unknown", PermissionKind::kCamera, ""},
      {"the blank document", PermissionKind::kNotifications, "about:blank"},
      {"a kind nobody is asked about", PermissionKind::kOther, "https://workspace.morvane.test/"},
  };
  for (const auto& row : rows) {
    answers.clear();
    request(row.kind, row.page_url);
    // One false for each request, given before the handler returns, so the page is not left
    // waiting.
    EXPECT_EQ(answers, std::vector<bool>{false}) << row.name;
  }
  EXPECT_TRUE(app.prompt.asked.empty());
}

}  // namespace
}  // namespace morvane::workspace

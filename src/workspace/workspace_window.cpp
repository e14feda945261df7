#include "workspace/workspace_window.hpp"

#include <memory>

#include "base/url/url.hpp"
#include "identity/identity.hpp"
#include "workspace/browser_keys.hpp"
#include "workspace/context_menu.hpp"
#include "workspace/downloads.hpp"
#include "workspace/navigation.hpp"
#include "workspace/permissions.hpp"
#include "workspace/unreachable.hpp"

namespace morvane::workspace {

std::string workspace_home() {
  // The origin parsed as a URL, so its root path is written the way every URL of it compares.
  const auto parsed = base::url::parse(identity::kWorkspaceOrigin);
  return parsed ? parsed->href() : std::string(identity::kWorkspaceOrigin) + "/";
}

platform::WindowSpec workspace_window_spec() {
  platform::WindowSpec spec;
  spec.label = identity::kWorkspaceLabel;
  spec.content = {platform::ContentKind::kRemote, workspace_home()};
  spec.title = "Morvane";
  spec.width = 1280;
  spec.height = 820;
  spec.min_width = 850;
  spec.min_height = 600;
  spec.initialization_script = std::string(kLookupShortcutScript);
  // Navigations and new-window requests share one bound: both hand URLs to the same desktop.
  // It lives as long as the window, which lives until the program ends.
  auto bound = std::make_shared<HandOffBound>();
  spec.allow_navigation = [bound](platform::App& app, const platform::NavigationRequest& request) {
    switch (request.placement) {
      case platform::Placement::kFrame:
        return frame_navigation(request.url);
      case platform::Placement::kUnknown:
        // Frames load as the page asks. Should it be the window's own document after all, the
        // engine refuses it before its request unless it is of the workspace (engine_rules), and
        // the window is asked again, placed, with what the user did.
        return frame_navigation(request.url);
      case platform::Placement::kTopLevel:
        break;
    }
    // An inline frame's address (about:srcdoc) is a frame's alone: at the top it is dropped.
    return carry_out(app, *bound, request,
                     workspace_navigation(request.url, identity::kWorkspaceOrigin));
  };
  spec.loads = [](platform::App&, std::string_view url) {
    return workspace_navigation(url, identity::kWorkspaceOrigin) == Verdict::kLoad;
  };
  // The answers live as long as the window, which lives until the program ends.
  auto answers = std::make_shared<PermissionMemory>();
  spec.on_permission_request = [answers](platform::App& app, platform::PermissionKind kind,
                                         std::string_view page_url,
                                         platform::PermissionAnswer answer) {
    decide_permission(app, *answers, identity::kWorkspaceOrigin, identity::kWorkspaceLabel, kind,
                      page_url, std::move(answer));
  };
  spec.on_new_window = [bound](platform::App& app, const platform::NavigationRequest& request) {
    // Even a page of the workspace itself asking for a window goes to the browser: the program
    // never opens a second workspace window.
    (void)carry_out(app, *bound, request, outside_link(request.url));
  };
  spec.on_download = [](platform::App&, const platform::DownloadRequest& request) {
    return workspace_download(request, identity::kWorkspaceOrigin);
  };
  spec.engine_rules = platform::EngineRules{
      std::string(identity::kWorkspaceOrigin),
      std::vector<std::string>(kClearTextSchemes.begin(), kClearTextSchemes.end())};
  spec.browser_keys = platform::BrowserKeys{browser_action, zoom_after};
  spec.context_menu = kept_menu_entries;
  // One row of retries per window, which lives until the program ends; the web view reports on
  // the event-loop thread alone.
  auto retries = std::make_shared<RetrySchedule>();
  spec.error_page = platform::ErrorPage{
      [retries](const platform::LoadFailure& failure) -> std::optional<platform::UnreachablePage> {
        const auto reason = unreachable_reason(failure.kind);
        if (!reason) return std::nullopt;
        const bool loads =
            workspace_navigation(failure.url, identity::kWorkspaceOrigin) == Verdict::kLoad;
        return platform::UnreachablePage{reason_text(*reason),
                                         retry_target(failure.url, loads, workspace_home()),
                                         retries->next()};
      },
      [retries] { retries->reset(); }};
  spec.spell_checking = true;
  return spec;
}

}  // namespace morvane::workspace

// Where a URL may go: loaded in the window, handed to the desktop's default handler, or dropped.
// The verdicts are pure functions of the URL; `carry_out` performs the one effect they ask for.
#pragma once

#include <array>
#include <string_view>

#include "base/url/url.hpp"
#include "platform/app.hpp"
#include "workspace/hand_off.hpp"

namespace morvane::workspace {

enum class Verdict {
  kLoad,      // the navigation proceeds in the window
  kExternal,  // cancelled in the window, handed to the desktop's default handler
  kDrop,      // cancelled, opened nowhere
};

// Whether `url` may be handed to the desktop: https without credentials, a plain telephone
// number, or a single plain mail address.
[[nodiscard]] bool is_external_link(const base::url::Url& url);

// Outside the window's own pages: external when the link passes, dropped otherwise (an
// unparsable URL included).
[[nodiscard]] Verdict outside_link(std::string_view url);

// A top-level navigation of the workspace window: pages of `workspace_origin` (an ASCII origin
// serialisation, default port only, no credentials) load; everything else is an outside link.
[[nodiscard]] Verdict workspace_navigation(std::string_view url, std::string_view workspace_origin);

// Schemes whose requests cross the network unencrypted: nothing the window shows may request
// them, whoever asks, so neither the workspace's cookies nor what a page sends travel in clear.
inline constexpr std::array<std::string_view, 3> kClearTextSchemes = {"http", "ws", "ftp"};

// Whether requesting `url` would send a request over the network unencrypted.
[[nodiscard]] bool is_clear_text(const base::url::Url& url);

// A navigation of a frame of the page: it loads as the page asks (another site, the page's own
// about:blank, srcdoc, blob: and data: documents), unless it would be a clear-text request or is
// no URL at all. Nothing a frame does is handed to the desktop.
[[nodiscard]] bool frame_navigation(std::string_view url);

// Hands an external URL to the desktop when `bound` admits one more (its result ignored: a link
// the desktop cannot open is still cancelled in the window; one over the bound is dropped) and
// answers whether the window may load it.
// Threads: whichever delivers the web view's decision; it waits for nothing but the opener.
[[nodiscard]] bool carry_out(platform::App& app, HandOffBound& bound,
                             const platform::NavigationRequest& request, Verdict verdict);

}  // namespace morvane::workspace

#include "backends/win32/web_view_host.hpp"

#include <winsock2.h>
// After winsock2.h: the IP helper's types build on it.
#include <ws2ipdef.h>
// After both.
#include <iphlpapi.h>

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include "backends/win32/bridge_script.hpp"
#include "backends/win32/com_ref.hpp"
#include "backends/win32/local_page_responder.hpp"
#include "backends/win32/loop_mailbox.hpp"
#include "backends/win32/web_shell_events.hpp"
#include "backends/win32/win32_text.hpp"
#include "platform/common/c_boundary.hpp"
#include "platform/common/packaged_page.hpp"
#include "platform/common/unreachable_page.hpp"
#include "platform/common/web_message.hpp"
#include "platform/web_view_allowances.hpp"
#include "platform/web_view_events.hpp"

namespace morvane::backends::win32 {
namespace {

using morvane::backends::win32::narrow;
using morvane::backends::win32::widen;
using platform::common::from_c;

// A text the web view hands over (and the caller frees); nothing when it has none.
template <class Get>
std::optional<std::string> read_text(Get&& get) {
  LPWSTR raw = nullptr;
  if (FAILED(get(&raw)) || raw == nullptr) return std::nullopt;
  std::string text = narrow(raw);
  CoTaskMemFree(raw);
  return text;
}

platform::PermissionKind kind_of(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
      return platform::PermissionKind::kMicrophone;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
      return platform::PermissionKind::kCamera;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
      return platform::PermissionKind::kLocation;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
      return platform::PermissionKind::kNotifications;
    default:
      return platform::PermissionKind::kOther;
  }
}

// A permission request waiting for its answer, which may come later and from any thread. An
// answer that never comes is a refusal once the last holder lets go.
class PendingPermission {
 public:
  PendingPermission(ComRef<ICoreWebView2PermissionRequestedEventArgs> args,
                    ComRef<ICoreWebView2Deferral> deferral, LoopMailbox::Post post)
      : args_(std::move(args)), deferral_(std::move(deferral)), post_(std::move(post)) {}
  ~PendingPermission() { settle(false); }
  PendingPermission(const PendingPermission&) = delete;
  PendingPermission& operator=(const PendingPermission&) = delete;

  void settle(bool granted) {
    if (answered_.exchange(true)) return;
    post_([args = args_, deferral = deferral_, granted] {
      args->put_State(granted ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                              : COREWEBVIEW2_PERMISSION_STATE_DENY);
      deferral->Complete();
    });
  }

 private:
  ComRef<ICoreWebView2PermissionRequestedEventArgs> args_;
  ComRef<ICoreWebView2Deferral> deferral_;
  LoopMailbox::Post post_;
  std::atomic<bool> answered_{false};
};

// Removes from the web view's own context menu what the program does not allow (saving,
// printing, opening elsewhere, ...); a submenu left empty goes too, and so does a separator
// with nothing left to separate.
void keep_allowed(ICoreWebView2ContextMenuItemCollection* items) {
  static const auto allowed = platform::web_view_allowances(platform::current_build());
  UINT32 count = 0;
  if (FAILED(items->get_Count(&count))) return;
  for (UINT32 i = count; i-- > 0;) {
    ComRef<ICoreWebView2ContextMenuItem> item;
    if (FAILED(items->GetValueAtIndex(i, item.put())) || !item) continue;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    item->get_Kind(&kind);
    if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) continue;
    if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
      ComRef<ICoreWebView2ContextMenuItemCollection> children;
      UINT32 left = 0;
      if (SUCCEEDED(item->get_Children(children.put())) && children) {
        keep_allowed(children.get());
        children->get_Count(&left);
      }
      if (left == 0) items->RemoveValueAtIndex(i);
      continue;
    }
    const auto name = read_text([&](LPWSTR* out) { return item->get_Name(out); });
    if (!name || !platform::keeps_context_menu_entry(*name, allowed)) items->RemoveValueAtIndex(i);
  }
  // Separators at either end, or two in a row, separate nothing.
  bool previous_separator = true;
  if (FAILED(items->get_Count(&count))) return;
  std::vector<UINT32> idle;
  for (UINT32 i = 0; i < count; ++i) {
    ComRef<ICoreWebView2ContextMenuItem> item;
    if (FAILED(items->GetValueAtIndex(i, item.put())) || !item) continue;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    item->get_Kind(&kind);
    const bool separator = kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
    if (separator && (previous_separator || i + 1 == count)) idle.push_back(i);
    previous_separator = separator;
  }
  for (auto i = idle.rbegin(); i != idle.rend(); ++i) items->RemoveValueAtIndex(*i);
}

}  // namespace

class WebViewHost::Impl {
 public:
  Impl(ICoreWebView2Environment* environment, HWND parent, platform::App& app,
       const platform::WindowSpec& spec, std::string url, Hooks hooks)
      : environment_(environment),
        parent_(parent),
        spec_(spec),
        events_(app, spec, std::move(url)),
        hooks_(std::move(hooks)) {
    if (spec_.content.kind == platform::ContentKind::kPackaged &&
        !hooks_.content_security_policy.empty()) {
      served_policy_ = platform::common::policy_with_script_hash(hooks_.content_security_policy);
    }
    create();
    if (spec_.error_page) watch_network();
  }

  ~Impl() {
    if (network_watch_ != nullptr) CancelMibChangeNotify2(network_watch_);
    close();
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void set_bounds(const RECT& client) {
    bounds_ = client;
    if (controller_) controller_->put_Bounds(client);
  }
  void set_visible(bool visible) {
    visible_ = visible;
    if (controller_) controller_->put_IsVisible(visible ? TRUE : FALSE);
  }
  void move_focus() {
    if (controller_) {
      controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    } else {
      focus_wanted_ = true;
    }
  }
  void parent_moved() {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  }
  void navigate(std::string_view url) {
    if (web_view_ && ready_) {
      if (const HRESULT result = web_view_->Navigate(widen(url).c_str()); FAILED(result)) {
        fail("load the page", result);
      }
    } else {
      pending_url_ = std::string(url);
    }
  }

 private:
  void create() {
    const auto attempt = ++attempt_;
    auto done = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [this, alive = std::weak_ptr<int>(alive_), attempt](
            HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
          if (alive.expired() || attempt != attempt_) {
            if (controller != nullptr) controller->Close();
            return S_OK;
          }
          created(result, controller);
          return S_OK;
        });
    const HRESULT started = environment_->CreateCoreWebView2Controller(parent_, done.get());
    // Told from the loop rather than from inside the constructor, whose owner is not built yet.
    if (FAILED(started)) mailbox_.after({}, [this, started] { not_created("start", started); });
  }

  // The documentation's recovery for a web view that cannot be made: once more, in a new
  // environment; only then is it a failure.
  void not_created(std::string_view what, HRESULT code) {
    if (renewed_ || !hooks_.renew_environment) return fail(what, code);
    renewed_ = true;
    renew([this, what = std::string(what), code](bool renewed) {
      if (!renewed) return fail(what, code);
      create();
    });
  }

  // Asks for a new environment, then `then(whether one came)`, on the loop, while the host is.
  void renew(std::function<void(bool)> then) {
    if (!hooks_.renew_environment) return then(false);
    hooks_.renew_environment([this, alive = std::weak_ptr<int>(alive_),
                              then = std::move(then)](ICoreWebView2Environment* fresh) {
      if (alive.expired()) return;
      if (fresh != nullptr) environment_ = fresh;
      then(fresh != nullptr);
    });
  }

  void fail(std::string_view what, HRESULT code) {
    if (!hooks_.on_failed) return;
    const auto error = morvane::backends::win32::system_error(
        "The web view could not " + std::string(what), static_cast<DWORD>(code));
    from_c([&] { hooks_.on_failed(error); });
  }

  void created(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || controller == nullptr) {
      return not_created("be created", FAILED(result) ? result : E_POINTER);
    }
    renewed_ = false;
    controller_ = ComRef<ICoreWebView2Controller>(controller);
    if (FAILED(controller_->get_CoreWebView2(web_view_.put())) || !web_view_) {
      controller_->Close();
      controller_.reset();
      return fail("be reached", E_NOINTERFACE);
    }
    // Where the runtime is too old to say, drops keep its default.
    if (auto drops = controller_.as<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4)) {
      drops->put_AllowExternalDrop(spec_.accept_drops ? TRUE : FALSE);
    }
    // Before the first page: the runtime reads them as it starts a navigation.
    apply_allowances();
    watch_keys();
    subscribe();
    // The window's questions are asked in the program's own dialog, not under the page's address.
    if (spec_.script_dialog_title) {
      ComRef<ICoreWebView2Settings> settings;
      if (SUCCEEDED(web_view_->get_Settings(settings.put())) && settings &&
          SUCCEEDED(settings->put_AreDefaultScriptDialogsEnabled(FALSE))) {
        on(&ICoreWebView2::add_ScriptDialogOpening, &ICoreWebView2::remove_ScriptDialogOpening,
           IID_ICoreWebView2ScriptDialogOpeningEventHandler, &Impl::on_script_dialog);
      }
    }

    RECT client{};
    if (bounds_) {
      client = *bounds_;
    } else {
      GetClientRect(parent_, &client);
    }
    controller_->put_Bounds(client);
    controller_->put_IsVisible(visible_ ? TRUE : FALSE);
    if (std::exchange(focus_wanted_, false)) {
      controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
    // Both run in each new document before its own scripts, the bridge first. A script is there
    // only once its completion has come, so the first page waits for both.
    std::vector<std::string> scripts{bridge_script()};
    if (spec_.initialization_script) {
      scripts.push_back(top_level_only(*spec_.initialization_script));
    }
    add_scripts(std::move(scripts), 0);
  }

  void apply_allowances() {
    const auto allowed = platform::web_view_allowances(platform::current_build());
    ComRef<ICoreWebView2Settings> settings;
    if (FAILED(web_view_->get_Settings(settings.put())) || !settings) return;
    settings->put_AreDevToolsEnabled(allowed.dev_tools ? TRUE : FALSE);
    settings->put_IsStatusBarEnabled(allowed.status_bar ? TRUE : FALSE);
    // Ctrl+wheel and pinch zoom too where the window's keys zoom (the workspace's).
    settings->put_IsZoomControlEnabled(allowed.zoom || events_.zooms() ? TRUE : FALSE);
    if (auto keys = settings.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
      keys->put_AreBrowserAcceleratorKeysEnabled(allowed.browser_accelerators ? TRUE : FALSE);
    }
  }

  // Adds scripts[next] and, once the runtime says it is in place, the one after; then the first
  // page. A script that cannot be added leaves the window without a page: the bridge would be
  // missing from it.
  void add_scripts(std::vector<std::string> scripts, std::size_t next) {
    if (next == scripts.size()) return navigate_first();
    const auto attempt = attempt_;
    const std::wstring script = widen(scripts[next]);
    auto done = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
        [this, alive = std::weak_ptr<int>(alive_), attempt, scripts = std::move(scripts), next](
            HRESULT result, LPCWSTR) mutable -> HRESULT {
          if (alive.expired() || attempt != attempt_ || !web_view_) return S_OK;
          if (FAILED(result)) {
            fail("prepare its page", result);
            return S_OK;
          }
          add_scripts(std::move(scripts), next + 1);
          return S_OK;
        });
    if (const HRESULT added =
            web_view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), done.get());
        FAILED(added)) {
      fail("prepare its page", added);
    }
  }

  void navigate_first() {
    ready_ = true;
    const std::string first = pending_url_.value_or(events_.home_url());
    pending_url_.reset();
    navigate(first);
    if (hooks_.on_ready) from_c([&] { hooks_.on_ready(); });
  }

  template <class Handler, class Args>
  void on(HRESULT (ICoreWebView2::*add)(Handler*, EventRegistrationToken*),
          HRESULT (ICoreWebView2::*remove)(EventRegistrationToken), const IID& iid,
          HRESULT (Impl::*member)(Args*)) {
    auto handler = make_handler<Handler>(
        iid, [this, member](ICoreWebView2*, Args* args) { return (this->*member)(args); });
    EventRegistrationToken token{};
    if (FAILED((web_view_.get()->*add)(handler.get(), &token))) return;
    unsubscribe_.push_back([view = web_view_, remove, token] { (view.get()->*remove)(token); });
  }

  void subscribe() {
    on(&ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
       IID_ICoreWebView2NavigationStartingEventHandler, &Impl::on_navigation_starting);
    on(&ICoreWebView2::add_FrameNavigationStarting, &ICoreWebView2::remove_FrameNavigationStarting,
       IID_ICoreWebView2NavigationStartingEventHandler, &Impl::on_frame_navigation_starting);
    on(&ICoreWebView2::add_SourceChanged, &ICoreWebView2::remove_SourceChanged,
       IID_ICoreWebView2SourceChangedEventHandler, &Impl::on_source_changed);
    on(&ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
       IID_ICoreWebView2ContentLoadingEventHandler, &Impl::on_content_loading);
    on(&ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
       IID_ICoreWebView2WebMessageReceivedEventHandler, &Impl::on_web_message);
    on(&ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
       IID_ICoreWebView2NewWindowRequestedEventHandler, &Impl::on_new_window);
    on(&ICoreWebView2::add_PermissionRequested, &ICoreWebView2::remove_PermissionRequested,
       IID_ICoreWebView2PermissionRequestedEventHandler, &Impl::on_permission);
    on(&ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
       IID_ICoreWebView2ProcessFailedEventHandler, &Impl::on_process_failed);
    on(&ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
       IID_ICoreWebView2WebResourceRequestedEventHandler, &Impl::on_resource);
    on(&ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
       IID_ICoreWebView2NavigationCompletedEventHandler, &Impl::on_navigation_completed);
    // Where the runtime has it (1.0.1823 on): a scheme of the system's (tel:, ms-settings:) that
    // a frame, or the page, would have the system start.
    if (auto launching = web_view_.as<ICoreWebView2_18>(IID_ICoreWebView2_18)) {
      auto handler = make_handler<ICoreWebView2LaunchingExternalUriSchemeEventHandler>(
          IID_ICoreWebView2LaunchingExternalUriSchemeEventHandler,
          [this](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
            return on_launching_external(args);
          });
      EventRegistrationToken token{};
      if (SUCCEEDED(launching->add_LaunchingExternalUriScheme(handler.get(), &token))) {
        unsubscribe_.push_back(
            [launching, token] { launching->remove_LaunchingExternalUriScheme(token); });
      }
    }
    // Where the runtime has it (1.0.1185 on): the context menu keeps only what the program
    // allows of it. Before, the developer tools' setting removes "Inspect" at least.
    if (auto menus = web_view_.as<ICoreWebView2_11>(IID_ICoreWebView2_11)) {
      auto handler = make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
          IID_ICoreWebView2ContextMenuRequestedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
            ComRef<ICoreWebView2ContextMenuItemCollection> items;
            if (FAILED(args->get_MenuItems(items.put())) || !items) return S_OK;
            // A window with a menu of its own (the workspace's) keeps what its rule keeps;
            // every other what the program's web views allow.
            if (spec_.context_menu) {
              keep_by_window_rule(items.get());
            } else {
              keep_allowed(items.get());
            }
            return S_OK;
          });
      EventRegistrationToken token{};
      if (SUCCEEDED(menus->add_ContextMenuRequested(handler.get(), &token))) {
        unsubscribe_.push_back([menus, token] { menus->remove_ContextMenuRequested(token); });
      }
    }
    if (auto downloads = web_view_.as<ICoreWebView2_4>(IID_ICoreWebView2_4)) {
      auto handler = make_handler<ICoreWebView2DownloadStartingEventHandler>(
          IID_ICoreWebView2DownloadStartingEventHandler,
          [this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
            return on_download_starting(args);
          });
      EventRegistrationToken token{};
      if (SUCCEEDED(downloads->add_DownloadStarting(handler.get(), &token))) {
        unsubscribe_.push_back([downloads, token] { downloads->remove_DownloadStarting(token); });
      }
    }
    const auto filter = local_page_filter();
    // Requests of frames and workers too, where the runtime can be asked for them.
    if (auto all = web_view_.as<ICoreWebView2_22>(IID_ICoreWebView2_22)) {
      all->AddWebResourceRequestedFilterWithRequestSourceKinds(
          filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
          COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
    } else {
      web_view_->AddWebResourceRequestedFilter(filter.c_str(),
                                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    }
  }

  void close() {
    for (auto& remove : std::exchange(unsubscribe_, {})) remove();
    if (controller_) controller_->Close();
    web_view_.reset();
    controller_.reset();
  }

  // A frame's navigation, of any frame of the page.
  HRESULT on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    const auto url = read_text([&](LPWSTR* out) { return args->get_Uri(out); });
    BOOL user = FALSE;
    args->get_IsUserInitiated(&user);
    const platform::NavigationReport report{
        url ? std::optional<std::string_view>(*url) : std::nullopt, platform::Placement::kFrame,
        user != FALSE, false, std::nullopt};
    if (events_.allow_navigation(report)) return S_OK;
    return args->put_Cancel(TRUE);
  }

  // WebView2 names no document for a download, so the rules place it. Refused downloads are
  // cancelled here, before a byte is written; an allowed one goes to WebView2's own download
  // list, which saves into the user's Downloads folder under a name no file has yet (it never
  // replaces one) and opens nothing.
  HRESULT on_download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
    ComRef<ICoreWebView2DownloadOperation> operation;
    std::optional<std::string> url;
    if (SUCCEEDED(args->get_DownloadOperation(operation.put())) && operation) {
      url = read_text([&](LPWSTR* out) { return operation->get_Uri(out); });
    }
    if (!url) return args->put_Cancel(TRUE);
    const auto path = read_text([&](LPWSTR* out) { return args->get_ResultFilePath(out); });
    std::string suggested = path.value_or("");
    if (const auto cut = suggested.find_last_of("\\/"); cut != std::string::npos) {
      suggested.erase(0, cut + 1);
    }
    const auto verdict = events_.download({committed_url_.value_or(""), false, *url, suggested},
                                          platform::Placement::kUnknown);
    return verdict.allowed ? S_OK : args->put_Cancel(TRUE);
  }

  // The top-level document's navigations; a frame's come as FrameNavigationStarting.
  // WebView2 tells the program nothing of the page's clicks and key presses, so no input is
  // reported: the hand-off bound tells one gesture from the next by time alone.
  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    const auto url = read_text([&](LPWSTR* out) { return args->get_Uri(out); });
    // The program's own page, which this host asked for itself (NavigateToString): no page's
    // navigation, so no rule's.
    if (std::exchange(program_page_navigation_, false)) return S_OK;
    BOOL user = FALSE;
    BOOL redirected = FALSE;
    UINT64 navigation = 0;
    args->get_IsUserInitiated(&user);
    args->get_IsRedirected(&redirected);
    args->get_NavigationId(&navigation);
    const platform::NavigationReport report{
        url ? std::optional<std::string_view>(*url) : std::nullopt, platform::Placement::kTopLevel,
        user != FALSE, redirected != FALSE, navigation};
    if (events_.allow_navigation(report)) return S_OK;
    return args->put_Cancel(TRUE);
  }

  // The runtime never starts a handler of the system's itself: the launch is cancelled before
  // anything else, and the window's rule decides what goes to the desktop, as for a link of the
  // page. Only once this handler has returned: the shell's work may show a window of its own,
  // and the runtime's event handlers must not wait for that.
  HRESULT on_launching_external(ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
    args->put_Cancel(TRUE);
    const auto url = read_text([&](LPWSTR* out) { return args->get_Uri(out); });
    BOOL user = FALSE;
    args->get_IsUserInitiated(&user);
    if (!url) return S_OK;
    mailbox_.later([this, url = *url, user] { events_.external_scheme(url, user != FALSE); });
    return S_OK;
  }

  // A same-document change of URL (history, fragment) keeps the document and moves its URL.
  HRESULT on_source_changed(ICoreWebView2SourceChangedEventArgs* args) {
    BOOL new_document = TRUE;
    if (FAILED(args->get_IsNewDocument(&new_document)) || new_document != FALSE) return S_OK;
    if (!committed_url_) return S_OK;
    committed_url_ = read_text([&](LPWSTR* out) { return web_view_->get_Source(out); });
    return S_OK;
  }

  // A new document is committed: from here on, it alone speaks for the window.
  HRESULT on_content_loading(ICoreWebView2ContentLoadingEventArgs* args) {
    BOOL error_page = FALSE;
    args->get_IsErrorPage(&error_page);
    ++document_;
    const auto source = read_text([&](LPWSTR* out) { return web_view_->get_Source(out); });
    committed_url_ = error_page != FALSE ? std::nullopt : source;
    if (error_page == FALSE) {
      events_.page_committed();
      if (!events_.retry()) ++retry_generation_;  // a page of the window's own: no retry is due
      return S_OK;
    }
    BOOL can_go_back = FALSE;
    web_view_->get_CanGoBack(&can_go_back);
    // The runtime's error page is committed in place of the page that was shown.
    const auto response =
        events_.load_failed(source ? std::optional<std::string_view>(*source) : std::nullopt, true,
                            can_go_back != FALSE);
    if (response == platform::LoadFailureResponse::kGoBack) web_view_->GoBack();
    return S_OK;
  }

  // WebView2 raises this for the top-level document's messages only (a frame's go to its
  // ICoreWebView2Frame), and reports the sending document's URL as the message's source.
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    const auto source = read_text([&](LPWSTR* out) { return args->get_Source(out); });
    const auto text = read_text([&](LPWSTR* out) { return args->TryGetWebMessageAsString(out); });
    const auto message = platform::common::read_web_message(text.value_or(""));
    std::optional<platform::CommandCall> call;
    if (message.is_call) {
      call.emplace();
      call->name = message.command;
      call->args_json = message.args_json;
      call->caller.document_url = source;
      call->caller.top_level_document = true;
      // The runtime names no document, only its URL: a message whose URL is not the committed
      // document's is an earlier document's (or a same-document change's still in flight).
      call->caller.current_document = source && committed_url_ && *source == *committed_url_;
    }
    auto respond = [post = mailbox_.poster(), this, document = document_,
                    id = message.id](platform::Reply reply) {
      if (!id) return;  // nothing on the page awaits it
      post([this, document, id = *id, reply = std::move(reply)] {
        send_reply(document, id, reply);
      });
    };
    if (hooks_.message) hooks_.message(std::move(call), std::move(respond));
    return S_OK;
  }

  // Only to the document that called, and only while it is still shown: a reply posted now goes
  // to whatever document the web view shows.
  void send_reply(std::uint64_t document, std::uint64_t id, const platform::Reply& reply) {
    if (!web_view_ || document != document_) return;
    web_view_->PostWebMessageAsJson(widen(platform::common::web_message_reply(id, reply)).c_str());
  }

  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    // Refused before anything else, so that even a rule that fails opens no window.
    args->put_Handled(TRUE);
    const auto url = read_text([&](LPWSTR* out) { return args->get_Uri(out); });
    BOOL user = FALSE;
    args->get_IsUserInitiated(&user);
    events_.new_window(url ? std::optional<std::string_view>(*url) : std::nullopt, user != FALSE);
    return S_OK;
  }

  // The page waits for the answer; the dialog is shown once this event has returned, so that no
  // modal loop runs inside WebView2's event. A prompt() for text is not asked (the page gets
  // null), which the program's own pages never use.
  HRESULT on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT;
    args->get_Kind(&kind);
    if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT || !hooks_.question) return S_OK;
    ComRef<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return S_OK;
    const auto text = read_text([&](LPWSTR* out) { return args->get_Message(out); });
    auto held = ComRef<ICoreWebView2ScriptDialogOpeningEventArgs>(args);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto answer = [held, deferral, answered, post = mailbox_.poster()](bool accepted) {
      if (answered->exchange(true)) return;
      post([held, deferral, accepted] {
        if (accepted) held->Accept();
        deferral->Complete();
      });
    };
    mailbox_.after({}, [this, text = text.value_or(""), kind, answer] {
      from_c([&] {
        hooks_.question(*spec_.script_dialog_title, text,
                        kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, answer);
      });
    });
    return S_OK;
  }

  HRESULT on_permission(ICoreWebView2PermissionRequestedEventArgs* args) {
    // The answer is the program's to keep (the window's rule): one the runtime kept in the
    // profile would answer the next request by itself, across restarts, with no way back.
    if (auto saved = ComRef<ICoreWebView2PermissionRequestedEventArgs>(args)
                         .as<ICoreWebView2PermissionRequestedEventArgs3>(
                             IID_ICoreWebView2PermissionRequestedEventArgs3)) {
      saved->put_SavesInProfile(FALSE);
    }
    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    args->get_PermissionKind(&kind);
    ComRef<ICoreWebView2Deferral> deferral;
    if (!events_.asks_permissions() || FAILED(args->GetDeferral(deferral.put())) || !deferral) {
      return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
    }
    auto pending =
        std::make_shared<PendingPermission>(ComRef<ICoreWebView2PermissionRequestedEventArgs>(args),
                                            std::move(deferral), mailbox_.poster());
    events_.permission(kind_of(kind), committed_url_.value_or(""),
                       [pending](bool granted) { pending->settle(granted); });
    return S_OK;
  }

  // The program never ends a web view's process itself; any end leaves a blank window until the
  // page is loaded again. A page that keeps failing is reloaded ever more slowly. Without its
  // browser process the controller is gone too, and is made anew.
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
    if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
    const bool browser = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    // A renderer that stopped answering keeps the page from the user as one that ended does; the
    // documentation leaves the recovery to the program, and this one loads the page again. A
    // frame's renderer, or a helper process, leaves the page itself working.
    if (!browser && kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
        kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
      return S_OK;
    }
    // Its document is gone: nothing it sent may be answered or speak for the window any more.
    ++document_;
    committed_url_.reset();
    recreate_ = recreate_ || browser;
    const auto delay = events_.web_process_gone(/*ended_by_program=*/false);
    if (!delay) return S_OK;
    mailbox_.after(*delay, [this] { restart(); });
    return S_OK;
  }

  void restart() {
    events_.reload_done();
    if (!std::exchange(recreate_, false)) {
      if (web_view_) navigate(events_.home_url());
      return;
    }
    close();
    ready_ = false;
    pending_url_.reset();
    // The environment went with its browser process: a new one, where the application can make
    // it, as the documentation asks.
    renew([this](bool) { create(); });
  }

  // A failed navigation of the top-level document: the runtime has committed its error page in
  // place of the page (on_content_loading); here it says why, which decides whether the program's
  // page stands in for it.
  HRESULT on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    BOOL success = TRUE;
    if (FAILED(args->get_IsSuccess(&success)) || success != FALSE) return S_OK;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    args->get_WebErrorStatus(&status);
    const auto source = read_text([&](LPWSTR* out) { return web_view_->get_Source(out); });
    BOOL can_go_back = FALSE;
    web_view_->get_CanGoBack(&can_go_back);
    const auto response =
        events_.load_failed(source ? std::optional<std::string_view>(*source) : std::nullopt, true,
                            can_go_back != FALSE, failure_kind_of(status));
    // Going back, or keeping the page, was done when the error page was committed.
    if (response == platform::LoadFailureResponse::kShowProgramPage) show_program_page();
    return S_OK;
  }

  void show_program_page() {
    const auto& page = events_.program_page();
    if (!page || !web_view_) return;
    const std::string html = platform::common::fill_unreachable_page(
        platform::common::unreachable_page_template(), page->reason, page->retry_url);
    program_page_navigation_ = true;
    if (FAILED(web_view_->NavigateToString(widen(html).c_str()))) program_page_navigation_ = false;
    const auto generation = ++retry_generation_;
    mailbox_.after(page->retry_after, [this, generation] {
      if (generation == retry_generation_) retry_now();
    });
  }

  void retry_now() {
    ++retry_generation_;
    const auto target = events_.retry();
    if (target && web_view_) web_view_->Navigate(widen(*target).c_str());
  }

  // Windows says when an interface or address changes, from a thread of its own; the loop then
  // retries at once if the program's page stands in for one.
  void watch_network() {
    network_post_ = std::make_unique<LoopMailbox::Post>(mailbox_.poster());
    network_callback_ = [this] {
      if (events_.network_changed(true)) retry_now();
    };
    const auto changed = [](PVOID context, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE) {
      auto* self = static_cast<Impl*>(context);
      from_c([&] { (*self->network_post_)([self] { self->network_callback_(); }); });
    };
    if (NotifyIpInterfaceChange(AF_UNSPEC, changed, this, FALSE, &network_watch_) != NO_ERROR) {
      network_watch_ = nullptr;
    }
  }

  // Keys reach the runtime here before the page. The page still gets every one; the runtime, after
  // the page had the key, carries out only the browser keys the window's rule names.
  void watch_keys() {
    auto handler = make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
        IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
        [this](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
          return on_accelerator(args);
        });
    EventRegistrationToken token{};
    if (FAILED(controller_->add_AcceleratorKeyPressed(handler.get(), &token))) return;
    unsubscribe_.push_back(
        [controller = controller_, token] { controller->remove_AcceleratorKeyPressed(token); });
  }

  HRESULT on_accelerator(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
    UINT key = 0;
    if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) return S_OK;
    if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN &&
        kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) {
      return S_OK;
    }
    const auto action = events_.browser_key(chord_of_virtual_key(key, held_modifiers()));
    // On the program's page a reload is a retry of the page it stands for, now; the runtime
    // would only load the page's text again.
    if (action == platform::BrowserAction::kReload && events_.retry()) {
      args->put_Handled(TRUE);
      retry_now();
      return S_OK;
    }
    // The runtime's own browser keys are off for the program's web views (apply_allowances);
    // this key is the runtime's again exactly when the window's rule names it.
    ComRef<ICoreWebView2AcceleratorKeyPressedEventArgs2> per_key;
    if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2AcceleratorKeyPressedEventArgs2,
                                       reinterpret_cast<void**>(per_key.put()))) &&
        per_key) {
      per_key->put_IsBrowserAcceleratorKeyEnabled(action != platform::BrowserAction::kNone ? TRUE
                                                                                           : FALSE);
    }
    return S_OK;
  }

  void keep_by_window_rule(ICoreWebView2ContextMenuItemCollection* items) {
    UINT32 count = 0;
    items->get_Count(&count);
    std::vector<platform::MenuEntry> entries;
    for (UINT32 i = 0; i < count; ++i) {
      ComRef<ICoreWebView2ContextMenuItem> item;
      auto entry = platform::MenuEntry::kOther;
      if (SUCCEEDED(items->GetValueAtIndex(i, item.put())) && item) {
        COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
        item->get_Kind(&kind);
        const auto name = read_text([&](LPWSTR* out) { return item->get_Name(out); });
        entry = menu_entry_of(name ? widen(*name) : std::wstring(), kind);
      }
      entries.push_back(entry);
    }
    const auto kept = events_.context_menu(entries);
    // From the end, so that each index still names the entry it was read at.
    for (UINT32 i = count; i-- > 0;) {
      if (!kept[i]) items->RemoveValueAtIndex(i);
    }
  }

  HRESULT on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
    return answer_local_page(environment_, args, served_policy_);
  }

  ICoreWebView2Environment* environment_;  // renewed when its browser process is gone
  const HWND parent_;
  const platform::WindowSpec spec_;
  platform::WebViewEvents events_;
  Hooks hooks_;
  std::string served_policy_;  // empty: the page is not served in this window

  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> web_view_;
  std::vector<std::function<void()>> unsubscribe_;
  std::uint64_t attempt_ = 0;
  // Expires with the host, for a controller that is ready only after the host is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  // What was asked before the web view was ready.
  std::optional<RECT> bounds_;
  bool visible_ = true;
  bool focus_wanted_ = false;
  std::optional<std::string> pending_url_;
  // Whether the scripts are in place and the first page asked for: navigations wait until then.
  bool ready_ = false;

  // The committed document: counted at each commit, with the URL it shows.
  std::uint64_t document_ = 0;
  std::optional<std::string> committed_url_;

  // Whether the restart is to make the controller anew: the browser process is gone.
  bool recreate_ = false;
  // Whether the web view being made is in a renewed environment already.
  bool renewed_ = false;

  // The program's page: the navigation to it under way, and which scheduled retry is still due.
  bool program_page_navigation_ = false;
  std::uint64_t retry_generation_ = 0;
  HANDLE network_watch_ = nullptr;
  std::unique_ptr<LoopMailbox::Post> network_post_;
  std::function<void()> network_callback_;

  // Last, so it goes first: no work of the host runs once any of the above is gone.
  LoopMailbox mailbox_;
};

WebViewHost::WebViewHost(ICoreWebView2Environment* environment, HWND parent, platform::App& app,
                         const platform::WindowSpec& spec, std::string url, Hooks hooks)
    : impl_(std::make_unique<Impl>(environment, parent, app, spec, std::move(url),
                                   std::move(hooks))) {}
WebViewHost::~WebViewHost() = default;

void WebViewHost::set_bounds(const RECT& client) {
  impl_->set_bounds(client);
}
void WebViewHost::set_visible(bool visible) {
  impl_->set_visible(visible);
}
void WebViewHost::move_focus() {
  impl_->move_focus();
}
void WebViewHost::parent_moved() {
  impl_->parent_moved();
}
void WebViewHost::navigate(std::string_view url) {
  impl_->navigate(url);
}

}  // namespace morvane::backends::win32

/*
 * Plays the WebView2 runtime in memory. The host calls the usual COM methods, which mostly record
 * what they were given, while plain methods such as commit, message and permission build an
 * arguments object and invoke the handler the host subscribed, before they return. Work started by
 * Navigate, script registration and posted messages goes through Later instead, a queue served by
 * window messages, so it needs a message loop or Later::settle. Creating a controller takes two
 * steps: CreateCoreWebView2Controller keeps the completion handler and Environment::finish invokes
 * it.
 */
#include "win32/webview2_stand_in.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "backends/win32/win32_text.hpp"

namespace morvane::test_support::webview2 {
namespace {

using morvane::backends::win32::narrow;
using morvane::backends::win32::widen;

// A text handed out as the runtime hands it out: the caller frees it.
HRESULT give(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // Counts the terminator, which c_str() supplies: a three-letter text takes (3 + 1) * 2 = 8
  // bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  // *out is already null here, so the caller has nothing to free.
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

HRESULT give(bool value, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = value ? TRUE : FALSE;
  return S_OK;
}

// commit builds this with true and same_document with false, which lets a host tell a new document
// from a URL change within the one shown.
class SourceChangedArgs final : public StandIn<ICoreWebView2SourceChangedEventArgsUnused> {
 public:
  explicit SourceChangedArgs(bool new_document) : new_document_(new_document) {}
  HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* value) override {
    return give(new_document_, value);
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2SourceChangedEventArgs; }
  bool new_document_;
};

class ContentLoadingArgs final : public StandIn<ICoreWebView2ContentLoadingEventArgsUnused> {
 public:
  explicit ContentLoadingArgs(bool error_page) : error_page_(error_page) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
    return give(error_page_, value);
  }

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2ContentLoadingEventArgs;
  }
  bool error_page_;
};

class MessageArgs final : public StandIn<ICoreWebView2WebMessageReceivedEventArgsUnused> {
 public:
  MessageArgs(std::wstring source, std::optional<std::wstring> text)
      : source_(std::move(source)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return give(source_, source); }
  // A message that is not a string is refused here, as the runtime refuses it.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    // Only a missing text is refused; an empty string is still a string and is handed out as one.
    if (!text_) return E_INVALIDARG;
    return give(*text_, text);
  }

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2WebMessageReceivedEventArgs;
  }
  std::wstring source_;
  std::optional<std::wstring> text_;
};

class ProcessFailedArgs final : public StandIn<ICoreWebView2ProcessFailedEventArgsUnused> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2ProcessFailedEventArgs; }
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class NavigationCompletedArgs final
    : public StandIn<ICoreWebView2NavigationCompletedEventArgsUnused> {
 public:
  NavigationCompletedArgs(COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 id)
      : status_(status), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
    // Success is derived from the status, with UNKNOWN meaning that no error occurred. carry_on
    // passes UNKNOWN after a commit, which gives TRUE, and OPERATION_CANCELED after a cancel,
    // which gives FALSE.
    return give(status_ == COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, value);
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2NavigationCompletedEventArgs;
  }
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
  UINT64 id_;
};

// Every version of the web view's interface a current runtime answers.
constexpr std::array kWebViewVersions{
    &IID_ICoreWebView2,    &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4,
    &IID_ICoreWebView2_5,  &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,
    &IID_ICoreWebView2_9,  &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12,
    &IID_ICoreWebView2_13, &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16,
    &IID_ICoreWebView2_17, &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20,
    &IID_ICoreWebView2_21, &IID_ICoreWebView2_22,
};

// Lies in the range from WM_APP up, which Windows leaves to applications, so no system message can
// be taken for it.
constexpr UINT kLaterMessage = WM_APP + 40;

// post adds one entry to work and one message to window, and each such message takes at most one
// entry from the front, so work runs in the order it was posted. There is no lock, and Windows
// delivers the messages to the thread that created the window: post and settle belong on the
// thread that first used the queue.
struct LaterQueue {
  HWND window = nullptr;
  std::deque<std::function<void()>> work;
};

// Made on first use and kept until the process ends. The initialiser of the static runs once, so
// the window class is registered once.
LaterQueue& later_queue() {
  static LaterQueue queue = [] {
    LaterQueue made;
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"MorvaneWebView2StandIn";
    type.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      // CreateWindowExW sends messages to this procedure while the static is still being
      // initialised. They leave here, before the call to later_queue() below, which would
      // otherwise re-enter that initialisation.
      if (message != kLaterMessage) return DefWindowProcW(window, message, wparam, lparam);
      auto& queued = later_queue().work;
      if (queued.empty()) return 0;
      auto next = std::move(queued.front());
      // Removed before it runs, because the work may post more or pump messages itself. A nested
      // loop then goes on to the next entry instead of starting this one again.
      queued.pop_front();
      next();
      return 0;
    };
    RegisterClassExW(&type);
    // A message-only window: it is never shown and receives no broadcasts, and serves just to give
    // posted messages a procedure to reach.
    made.window = CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  type.hInstance, nullptr);
    return made;
  }();
  return queue;
}

}  // namespace

// The work runs on a later turn of the loop, never inside this call, even when post is called from
// other queued work.
void Later::post(std::function<void()> work) {
  auto& queue = later_queue();
  queue.work.push_back(std::move(work));
  PostMessageW(queue.window, kLaterMessage, 0, 0);
}

// Already true while the last entry is running, since an entry is popped before it is called.
bool Later::idle() {
  return later_queue().work.empty();
}

void Later::settle() {
  // The host's own posted work (its mailbox) is served on the way, as the loop would serve it.
  MSG message;
  // Ends only when the queue is empty and no message waits for this thread, so work that posts
  // further work is followed through: a Navigate made inside a script completion is carried out
  // too. Work that keeps posting itself would keep this from returning.
  while (!idle() || PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) continue;
    DispatchMessageW(&message);
  }
}

// Every call adds to changes, even one that repeats the value already held. Navigate copies the
// count, which shows how many changes were made before the first navigation.
HRESULT Settings::put_AreDevToolsEnabled(BOOL value) {
  dev_tools = value != FALSE;
  ++changes;
  return S_OK;
}
HRESULT Settings::put_AreDefaultContextMenusEnabled(BOOL value) {
  default_context_menus = value != FALSE;
  ++changes;
  return S_OK;
}
HRESULT Settings::put_IsStatusBarEnabled(BOOL value) {
  status_bar = value != FALSE;
  ++changes;
  return S_OK;
}
HRESULT Settings::put_IsZoomControlEnabled(BOOL value) {
  zoom = value != FALSE;
  ++changes;
  return S_OK;
}
HRESULT Settings::put_AreBrowserAcceleratorKeysEnabled(BOOL value) {
  browser_accelerators = value != FALSE;
  ++changes;
  return S_OK;
}

HRESULT ExternalSchemeArgs::get_Uri(LPWSTR* uri) {
  return give(uri_, uri);
}
HRESULT ExternalSchemeArgs::get_InitiatingOrigin(LPWSTR* origin) {
  return give(origin_, origin);
}
HRESULT ExternalSchemeArgs::get_IsUserInitiated(BOOL* value) {
  return give(user_, value);
}
HRESULT ExternalSchemeArgs::get_Cancel(BOOL* value) {
  return give(cancelled, value);
}
// Any nonzero BOOL counts as true, so put_Cancel(2) reads back as TRUE, that is 1.
HRESULT ExternalSchemeArgs::put_Cancel(BOOL value) {
  cancelled = value != FALSE;
  return S_OK;
}

HRESULT MenuItem::get_Name(LPWSTR* name) {
  return give(name_, name);
}
HRESULT MenuItem::get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* kind) {
  *kind = kind_;
  return S_OK;
}
// An item without children succeeds with a null collection, so the caller has to check the pointer
// as well as the result. A collection that is returned carries a reference for the caller to
// release.
HRESULT MenuItem::get_Children(ICoreWebView2ContextMenuItemCollection** out) {
  *out = children_.get();
  if (*out != nullptr) (*out)->AddRef();
  return S_OK;
}
// Writes an item in a short form to compare against: "-" for a separator, the bare name for an
// item without children, and the name with its children in brackets for a submenu. A submenu Share
// holding Mail and Copy becomes "Share[Mail,Copy]"; nested submenus are described the same way
// through names().
std::string MenuItem::describe() const {
  if (kind_ == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) return "-";
  std::string text = narrow(name_.c_str());
  if (!children_) return text;
  text += "[";
  const auto inner = children_->names();
  for (std::size_t i = 0; i < inner.size(); ++i) text += (i == 0 ? "" : ",") + inner[i];
  return text + "]";
}

HRESULT MenuItems::get_Count(UINT32* count) {
  *count = static_cast<UINT32>(items.size());
  return S_OK;
}
HRESULT MenuItems::GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** item) {
  // The last valid index is one below the count, so an empty collection refuses every index.
  if (index >= items.size()) return E_INVALIDARG;
  *item = items[index].get();
  (*item)->AddRef();
  return S_OK;
}
// Items after the removed one move down by one. With A, B, C, removing index 0 puts B at 0, so a
// loop that removes as it goes must not step forward after a removal.
HRESULT MenuItems::RemoveValueAtIndex(UINT32 index) {
  if (index >= items.size()) return E_INVALIDARG;
  items.erase(items.begin() + index);
  return S_OK;
}
std::vector<std::string> MenuItems::names() const {
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item->describe());
  return names;
}

HRESULT ContextMenuArgs::get_MenuItems(ICoreWebView2ContextMenuItemCollection** out) {
  *out = items_.get();
  (*out)->AddRef();
  return S_OK;
}

// Builds a menu from short texts: "-" is a separator, a name without a colon is a command, and
// "Share:Mail,Copy" is a submenu Share with two commands. This is the input form; describe()
// writes submenus with brackets instead.
ComRef<MenuItems> menu(const std::vector<std::string>& names) {
  auto made = make<MenuItems>();
  for (const auto& name : names) {
    if (name == "-") {
      made->items.push_back(make<MenuItem>(
          L"separator", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR, ComRef<MenuItems>()));
      continue;
    }
    const auto colon = name.find(':');
    if (colon == std::string::npos) {
      made->items.push_back(make<MenuItem>(widen(name), COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND,
                                           ComRef<MenuItems>()));
      continue;
    }
    std::vector<std::string> inner;
    // For "Share:Mail,Copy", at starts at 6, the comma at 10 gives "Mail", then at is 11 and the
    // end at 15 gives "Copy"; at becomes 16 and the loop stops. Because at may equal the size,
    // "Share:" still yields one child, with an empty name.
    for (std::size_t at = colon + 1; at <= name.size();) {
      const auto comma = std::min(name.find(',', at), name.size());
      inner.push_back(name.substr(at, comma - at));
      at = comma + 1;
    }
    // The children are read by the same rules, so "A:B:C" makes A hold a submenu B that holds C.
    // Commas are split at the outer level first, so they cannot separate the children of an inner
    // submenu.
    made->items.push_back(make<MenuItem>(widen(name.substr(0, colon)),
                                         COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU, menu(inner)));
  }
  return made;
}

HRESULT PermissionArgs::get_SavesInProfile(BOOL* value) {
  return give(saves_in_profile, value);
}
HRESULT PermissionArgs::put_SavesInProfile(BOOL value) {
  saves_in_profile = value != FALSE;
  return S_OK;
}

HRESULT NavigationStartingArgs::get_Uri(LPWSTR* uri) {
  return give(uri_, uri);
}
HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* value) {
  return give(user_, value);
}
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) {
  return give(redirected_, value);
}
HRESULT NavigationStartingArgs::get_NavigationId(UINT64* value) {
  *value = id_;
  return S_OK;
}
HRESULT NavigationStartingArgs::get_Cancel(BOOL* value) {
  return give(cancelled, value);
}
HRESULT NavigationStartingArgs::put_Cancel(BOOL value) {
  cancelled = value != FALSE;
  return S_OK;
}

HRESULT NewWindowArgs::get_Uri(LPWSTR* uri) {
  return give(uri_, uri);
}
HRESULT NewWindowArgs::get_IsUserInitiated(BOOL* value) {
  return give(user_, value);
}
HRESULT NewWindowArgs::put_Handled(BOOL value) {
  handled = value != FALSE;
  return S_OK;
}
HRESULT NewWindowArgs::get_Handled(BOOL* value) {
  return give(handled, value);
}

// Counts instead of setting a flag, so that a second completion of the same deferral shows.
HRESULT Deferral::Complete() {
  ++completions;
  return S_OK;
}

HRESULT PermissionArgs::get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) {
  *kind = kind_;
  return S_OK;
}
HRESULT PermissionArgs::get_State(COREWEBVIEW2_PERMISSION_STATE* value) {
  *value = state;
  return S_OK;
}
HRESULT PermissionArgs::put_State(COREWEBVIEW2_PERMISSION_STATE value) {
  state = value;
  return S_OK;
}
// The arguments keep a reference to the deferral they hand out, so its completions can still be
// read after the host has released its own. Another call replaces it with a new one whose count is
// separate.
HRESULT PermissionArgs::GetDeferral(ICoreWebView2Deferral** out) {
  deferral = make<Deferral>();
  *out = deferral.get();
  (*out)->AddRef();
  return S_OK;
}

HRESULT Settings::put_AreDefaultScriptDialogsEnabled(BOOL value) {
  default_script_dialogs = value != FALSE;
  return S_OK;
}

HRESULT ScriptDialogArgs::get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) {
  *kind = kind_;
  return S_OK;
}
HRESULT ScriptDialogArgs::get_Message(LPWSTR* message) {
  return give(message_, message);
}
HRESULT ScriptDialogArgs::Accept() {
  accepted = true;
  return S_OK;
}
HRESULT ScriptDialogArgs::GetDeferral(ICoreWebView2Deferral** out) {
  deferral = make<Deferral>();
  *out = deferral.get();
  (*out)->AddRef();
  return S_OK;
}

HRESULT ResourceRequest::get_Uri(LPWSTR* uri) {
  return give(uri_, uri);
}

HRESULT ResourceArgs::get_Request(ICoreWebView2WebResourceRequest** request) {
  *request = request_.get();
  (*request)->AddRef();
  return S_OK;
}
HRESULT ResourceArgs::put_Response(ICoreWebView2WebResourceResponse* given) {
  // Only the environment's own responses are ever given here.
  response = ComRef<Response>(static_cast<Response*>(given));
  return S_OK;
}

// The handler runs inside this call, so a put_Cancel it makes is already in cancelled when the
// result is read. carry_on relies on this to decide whether to commit.
bool WebView::navigation_starting(const std::string& url, bool user, bool redirected, UINT64 id) {
  auto args = make<NavigationStartingArgs>(widen(url), user, redirected, id);
  if (on_NavigationStarting) on_NavigationStarting->Invoke(this, args.get());
  return args->cancelled;
}

WebView::WebView() : settings(make<Settings>()) {}

bool WebView::answers(REFIID iid) const {
  // Compares identifiers by value. An interface that is not listed in kWebViewVersions is refused,
  // so supporting a further version means adding it there.
  for (const IID* version : kWebViewVersions) {
    if (iid == *version) return true;
  }
  return false;
}

// Raised with the same arguments type as a page navigation, but never as a redirect and with the
// fixed id 1, so ids do not tell frame navigations apart.
bool WebView::frame_navigation_starting(const std::string& url, bool user) {
  auto args = make<NavigationStartingArgs>(widen(url), user, false, UINT64{1});
  if (on_FrameNavigationStarting) on_FrameNavigationStarting->Invoke(this, args.get());
  return args->cancelled;
}

void WebView::commit(const std::string& url, bool error_page) {
  // Counted up before any handler runs. Messages posted to the previous document are dropped from
  // here on, while one that a handler posts during the events below belongs to the new document.
  ++document_;
  // Set before SourceChanged is raised, so a handler that calls get_Source reads the new URL.
  source_ = widen(url);
  // The temporary arguments live until the end of this statement, which covers Invoke. A handler
  // that wants them afterwards must hold its own reference.
  if (on_SourceChanged) on_SourceChanged->Invoke(this, make<SourceChangedArgs>(true).get());
  if (on_ContentLoading) {
    on_ContentLoading->Invoke(this, make<ContentLoadingArgs>(error_page).get());
  }
}

// Leaves document_ as it is, so messages still waiting for delivery reach the page after such a
// change.
void WebView::same_document(const std::string& url) {
  source_ = widen(url);
  if (on_SourceChanged) on_SourceChanged->Invoke(this, make<SourceChangedArgs>(false).get());
}

void WebView::message(const std::string& source, const std::optional<std::string>& text) {
  std::optional<std::wstring> wide;
  // An absent text must stay absent: it makes TryGetWebMessageAsString fail, whereas an empty text
  // is passed on as a string.
  if (text) wide = widen(*text);
  auto args = make<MessageArgs>(widen(source), std::move(wide));
  if (on_WebMessageReceived) on_WebMessageReceived->Invoke(this, args.get());
}

ComRef<NewWindowArgs> WebView::new_window(const std::string& url, bool user) {
  auto args = make<NewWindowArgs>(widen(url), user);
  if (on_NewWindowRequested) on_NewWindowRequested->Invoke(this, args.get());
  return args;
}

// Returns the arguments themselves rather than the state, because a host that took a deferral may
// set the state only after this has returned.
ComRef<PermissionArgs> WebView::permission(COREWEBVIEW2_PERMISSION_KIND kind) {
  auto args = make<PermissionArgs>(kind);
  if (on_PermissionRequested) on_PermissionRequested->Invoke(this, args.get());
  return args;
}

void WebView::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  if (on_ProcessFailed) on_ProcessFailed->Invoke(this, make<ProcessFailedArgs>(kind).get());
}

ComRef<ExternalSchemeArgs> WebView::launching_external(const std::string& url,
                                                       const std::string& origin, bool user) {
  auto args = make<ExternalSchemeArgs>(widen(url), widen(origin), user);
  if (on_LaunchingExternalUriScheme) on_LaunchingExternalUriScheme->Invoke(this, args.get());
  return args;
}

// The names are read after the handler has run, and from the same collection it was offered, so
// the result shows the menu with the host's removals made.
std::vector<std::string> WebView::context_menu(const ComRef<MenuItems>& items) {
  auto args = make<ContextMenuArgs>(items);
  if (on_ContextMenuRequested) on_ContextMenuRequested->Invoke(this, args.get());
  return items->names();
}

// Raised for whatever URL is given, without consulting filters. The result is the response the
// handler put, or an empty reference when nobody subscribed.
ComRef<Response> WebView::resource(const std::string& url) {
  auto args = make<ResourceArgs>(widen(url));
  if (on_WebResourceRequested) on_WebResourceRequested->Invoke(this, args.get());
  return args->response;
}

ComRef<ScriptDialogArgs> WebView::script_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                const std::string& message) {
  auto args = make<ScriptDialogArgs>(kind, widen(message));
  if (on_ScriptDialogOpening) on_ScriptDialogOpening->Invoke(this, args.get());
  return args;
}

// Covers the events listed here only: on_NavigationCompleted, on_HistoryChanged and
// on_ScriptDialogOpening are also raised in this class but do not affect the answer.
bool WebView::subscribed() const {
  return on_NavigationStarting && on_SourceChanged && on_ContentLoading && on_WebMessageReceived &&
         on_NewWindowRequested && on_PermissionRequested && on_ProcessFailed &&
         on_WebResourceRequested && on_LaunchingExternalUriScheme && on_ContextMenuRequested &&
         on_FrameNavigationStarting && on_DownloadStarting;
}

HRESULT WebView::get_Source(LPWSTR* uri) {
  return give(source_, uri);
}
HRESULT WebView::Navigate(LPCWSTR uri) {
  // Recorded at the call, so navigations also lists those that a handler cancels later.
  navigations.push_back(narrow(uri));
  // Taken inside the call rather than in the posted step, so the figures show what was in place
  // when the host navigated, not what arrived while the navigation waited.
  if (!settings_at_first_navigation) {
    settings_at_first_navigation = settings->changes;
    completions_at_first_navigation = script_completions;
  }
  // Later, as the runtime raises it: never inside the call.
  Later::post([self = ComRef<WebView>(this), uri = std::wstring(uri)] { self->carry_on(uri); });
  return S_OK;
}

// Plays a navigation from start to finish: NavigationStarting, SourceChanged, ContentLoading,
// HistoryChanged, then NavigationCompleted. Starting and completion carry the same id, by which a
// host can match them.
void WebView::carry_on(std::wstring uri) {
  static UINT64 next_id = 100;
  // The counter is shared by all web views and raised before use, so the first navigation gets
  // 101. That keeps these ids apart from the fixed 1 used by navigation_completed and
  // frame_navigation_starting.
  const UINT64 id = ++next_id;
  const std::string url = narrow(uri);
  // A cancelled navigation still completes, with an error status, but leaves the source and the
  // document as they were.
  if (navigation_starting(url, /*user=*/false, /*redirected=*/false, id)) {
    if (on_NavigationCompleted) {
      on_NavigationCompleted->Invoke(
          this, make<NavigationCompletedArgs>(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, id)
                    .get());
    }
    return;
  }
  // With this off, the navigation stops after NavigationStarting and stays open; commit and
  // navigation_completed can then be called to raise the remaining events one at a time.
  if (!commit_navigations) return;
  // The documentation does not say whether SourceChanged comes when a navigation commits to the
  // URL already shown; a current runtime raises it only for a new URL, and so does this.
  commit(url);
  if (on_HistoryChanged) on_HistoryChanged->Invoke(this, nullptr);
  if (on_NavigationCompleted) {
    on_NavigationCompleted->Invoke(
        this, make<NavigationCompletedArgs>(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, id).get());
  }
}

// The call itself succeeds every time; a failure reaches the host only through the completion
// handler.
HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
  scripts.push_back(narrow(script));
  HRESULT result = S_OK;
  // Each call uses up one prepared result, and calls beyond them succeed. With a single failure
  // queued, the first script fails and the second is accepted.
  if (!script_results.empty()) {
    result = script_results.front();
    script_results.pop_front();
  }
  // Numbered after the push, so the first script is "script-1". A script whose result is a failure
  // uses up a number as well.
  const std::wstring id = L"script-" + std::to_wstring(scripts.size());
  // Ready only when its completion comes, later, through the loop.
  Later::post(
      [self = ComRef<WebView>(this),
       handler = ComRef<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(done),
       result, id] {
        // Counted before the handler runs, so a host that calls Navigate from its last completion
        // has that completion included in completions_at_first_navigation.
        ++self->script_completions;
        if (handler) handler->Invoke(result, SUCCEEDED(result) ? id.c_str() : nullptr);
      });
  return S_OK;
}
HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
  posted.push_back(narrow(json));
  // Delivered later, to the document shown now; the documentation leaves open whether a message
  // posted just before a commit reaches the old document or none: the stand-in drops it.
  Later::post([self = ComRef<WebView>(this), text = narrow(json), document = document_] {
    // document holds the count at the time of posting. A message posted at document 3 is delivered
    // while document_ is still 3, and dropped once a commit has made it 4; it stays in posted
    // either way.
    if (document == self->document_) self->delivered.push_back(text);
  });
  return S_OK;
}
HRESULT AcceleratorArgs::get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) {
  *kind = kind_;
  return S_OK;
}
HRESULT AcceleratorArgs::get_VirtualKey(UINT* key) {
  *key = key_;
  return S_OK;
}
HRESULT AcceleratorArgs::get_Handled(BOOL* value) {
  *value = handled ? TRUE : FALSE;
  return S_OK;
}
HRESULT AcceleratorArgs::put_Handled(BOOL value) {
  handled = value != FALSE;
  return S_OK;
}
HRESULT AcceleratorArgs::put_IsBrowserAcceleratorKeyEnabled(BOOL value) {
  browser_key = value != FALSE;
  return S_OK;
}

// Holds one handler: adding another replaces it. The token is 1 each time, and the removal below
// does not look at it.
HRESULT Controller::add_AcceleratorKeyPressed(
    ICoreWebView2AcceleratorKeyPressedEventHandler* handler, EventRegistrationToken* token) {
  on_AcceleratorKeyPressed = ComRef<ICoreWebView2AcceleratorKeyPressedEventHandler>(handler);
  token->value = 1;
  return S_OK;
}
HRESULT Controller::remove_AcceleratorKeyPressed(EventRegistrationToken) {
  on_AcceleratorKeyPressed.reset();
  ++removed_handlers;
  return S_OK;
}

// Returns the arguments so that the host's answer, in handled and browser_key, can be read once
// the handler is done.
ComRef<AcceleratorArgs> Controller::key(UINT virtual_key, COREWEBVIEW2_KEY_EVENT_KIND kind) {
  auto args = make<AcceleratorArgs>(kind, virtual_key);
  if (on_AcceleratorKeyPressed) on_AcceleratorKeyPressed->Invoke(this, args.get());
  return args;
}

// Raises the completion alone, with any status and the fixed id 1; neither the source nor the
// document changes.
void WebView::navigation_completed(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  if (on_NavigationCompleted) {
    on_NavigationCompleted->Invoke(this, make<NavigationCompletedArgs>(status, UINT64{1}).get());
  }
}

// Only recorded: no navigation events follow and get_Source keeps its answer.
HRESULT WebView::NavigateToString(LPCWSTR html) {
  strings.push_back(narrow(html));
  return S_OK;
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** out) {
  *out = settings.get();
  (*out)->AddRef();
  return S_OK;
}
// Keeps the pattern alone, in the same list as the shorter overload, so filters does not tell
// which of the two was called.
HRESULT WebView::AddWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT,
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS) {
  filters.push_back(narrow(uri));
  return S_OK;
}
HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
  filters.push_back(narrow(uri));
  return S_OK;
}
HRESULT WebView::get_CanGoBack(BOOL* value) {
  return give(true, value);
}
// Counted and nothing more: no event is raised, and get_CanGoBack goes on answering TRUE.
HRESULT WebView::GoBack() {
  ++go_backs;
  return S_OK;
}

HRESULT Controller::put_IsVisible(BOOL value) {
  visible = value != FALSE;
  return S_OK;
}
HRESULT Controller::put_Bounds(RECT value) {
  bounds = value;
  return S_OK;
}
HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) {
  ++focus_moves;
  return S_OK;
}
HRESULT Controller::NotifyParentWindowPositionChanged() {
  ++parent_moves;
  return S_OK;
}
// Sets the flag only; the view stays referenced and get_CoreWebView2 still hands it out.
HRESULT Controller::Close() {
  closed = true;
  return S_OK;
}
HRESULT Controller::get_CoreWebView2(ICoreWebView2** web_view) {
  *web_view = view.get();
  (*web_view)->AddRef();
  return S_OK;
}
HRESULT Controller::put_AllowExternalDrop(BOOL value) {
  external_drops = value != FALSE;
  return S_OK;
}

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
  // A refusal is returned at once: the parent is not recorded, no handler is kept, and finish has
  // nothing to complete.
  if (FAILED(refuse_creation)) return refuse_creation;
  parents.push_back(parent);
  // One creation can wait at a time; another call before finish replaces the waiting handler.
  pending_ = ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(done);
  return S_OK;
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                               LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** out) {
  auto response = make<Response>();
  response->status = status;
  response->reason = reason;
  response->headers = headers;
  // A null stream is allowed and leaves the body without content.
  if (content != nullptr) {
    const LARGE_INTEGER start{};
    // Reading starts at the beginning wherever the host left the stream, for instance at its end
    // after writing to it.
    content->Seek(start, STREAM_SEEK_SET, nullptr);
    char chunk[4096];
    ULONG read = 0;
    // Stops at the first failure or empty read. A stream of 10000 bytes arrives as 4096, 4096 and
    // 1808; appending by count keeps zero bytes in the body.
    while (SUCCEEDED(content->Read(chunk, sizeof chunk, &read)) && read > 0) {
      response->body.append(chunk, read);
    }
  }
  *out = response.get();
  (*out)->AddRef();
  return S_OK;
}

// Completes the waiting creation, so one must have been accepted first: the handler is used
// without a check. A failure code gives the handler a null controller and returns an empty
// reference; otherwise the new controller goes to both the handler and the caller.
ComRef<Controller> Environment::finish(HRESULT failure) {
  // Moved out before it is invoked, so a handler that asks for another controller can store its
  // own completion in pending_ while this one is still running.
  auto done = std::move(pending_);
  if (FAILED(failure)) {
    done->Invoke(failure, nullptr);
    return {};
  }
  auto view = make<WebView>();
  view->environment = this;
  // Stored before the handler runs, so controller already names the new one during the completion.
  controller = make<Controller>(view);
  done->Invoke(S_OK, controller.get());
  return controller;
}

}  // namespace morvane::test_support::webview2

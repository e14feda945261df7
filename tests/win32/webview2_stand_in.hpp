// A stand-in for the few WebView2 interfaces the web view host uses, so that the host can be driven
// where no WebView2 runtime is (under Wine): an environment that makes a controller when the test
// says so, a web view that records what the host asks of it and raises the events the test
// chooses, and the event arguments, which record the host's answers.
//
// What WebView2's documentation says of the order of things, the stand-in does too, so that the
// host meets here what the runtime would make of it:
// - a completion handler (AddScriptToExecuteOnDocumentCreated's) is called later, from the loop
//   (a posted message), never inside the call that took it;
// - Navigate raises NavigationStarting later on the loop, the program's own navigations too;
//   one not cancelled goes on with SourceChanged, ContentLoading, HistoryChanged and
//   NavigationCompleted (its WebErrorStatus), one cancelled ends with NavigationCompleted and
//   COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
// - PostWebMessageAsJson delivers later; a new document committed first drops it;
// - the web view answers ICoreWebView2_22 (and every version between) as a current runtime
//   does, besides the base interface;
// - a permission request's SavesInProfile starts TRUE, the runtime's default.
// Where the documentation leaves the order open, the stand-in says so beside it.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <WebView2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backends/win32/com_ref.hpp"
#include "win32/webview2_unused.hpp"

namespace morvane::test_support::webview2 {

using backends::win32::ComRef;

// Reference counting and QueryInterface for a stand-in (through its *Unused base).
template <class Base>
using StandIn = backends::win32::ComObject<Base>;

// A new object of stand-in type T, held once.
template <class T, class... Args>
[[nodiscard]] ComRef<T> make(Args&&... args) {
  ComRef<T> object;
  *object.put() = new T(std::forward<Args>(args)...);
  return object;
}

// Work the runtime does later, on the loop: a posted message to a window of the stand-in's, run
// by whatever serves the thread's messages. Threads: the test's, which serves them.
class Later {
 public:
  static void post(std::function<void()> work);
  // Runs the loop until no work of the stand-in's is left (work may post more).
  static void settle();
  [[nodiscard]] static bool idle();
};

class NavigationStartingArgs final
    : public StandIn<ICoreWebView2NavigationStartingEventArgsUnused> {
 public:
  NavigationStartingArgs(std::wstring uri, bool user, bool redirected, UINT64 id)
      : uri_(std::move(uri)), user_(user), redirected_(redirected), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
  bool cancelled = false;

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2NavigationStartingEventArgs;
  }
  std::wstring uri_;
  bool user_, redirected_;
  UINT64 id_;
};

class NewWindowArgs final : public StandIn<ICoreWebView2NewWindowRequestedEventArgsUnused> {
 public:
  NewWindowArgs(std::wstring uri, bool user) : uri_(std::move(uri)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
  bool handled = false;

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2NewWindowRequestedEventArgs;
  }
  std::wstring uri_;
  bool user_;
};

class Deferral final : public StandIn<ICoreWebView2DeferralUnused> {
 public:
  HRESULT STDMETHODCALLTYPE Complete() override;
  int completions = 0;

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2Deferral; }
};

class PermissionArgs final : public StandIn<ICoreWebView2PermissionRequestedEventArgs3Unused> {
 public:
  explicit PermissionArgs(COREWEBVIEW2_PERMISSION_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override;
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override;
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override;
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  ComRef<Deferral> deferral;  // once the host has asked for one
  bool saves_in_profile = true;

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2PermissionRequestedEventArgs ||
           iid == IID_ICoreWebView2PermissionRequestedEventArgs2 ||
           iid == IID_ICoreWebView2PermissionRequestedEventArgs3;
  }
  COREWEBVIEW2_PERMISSION_KIND kind_;
};

// What the host answered a resource request with, as the environment made it.
class Response final : public StandIn<ICoreWebView2WebResourceResponseUnused> {
 public:
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  std::string body;

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2WebResourceResponse; }
};

class ResourceRequest final : public StandIn<ICoreWebView2WebResourceRequestUnused> {
 public:
  explicit ResourceRequest(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2WebResourceRequest; }
  std::wstring uri_;
};

class ResourceArgs final : public StandIn<ICoreWebView2WebResourceRequestedEventArgsUnused> {
 public:
  explicit ResourceArgs(std::wstring uri) : request_(make<ResourceRequest>(std::move(uri))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
  ComRef<Response> response;

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2WebResourceRequestedEventArgs;
  }
  ComRef<ResourceRequest> request_;
};

class ScriptDialogArgs final : public StandIn<ICoreWebView2ScriptDialogOpeningEventArgsUnused> {
 public:
  ScriptDialogArgs(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::wstring message)
      : kind_(kind), message_(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override;
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override;
  HRESULT STDMETHODCALLTYPE Accept() override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  bool accepted = false;
  ComRef<Deferral> deferral;  // once the host has asked for one

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2ScriptDialogOpeningEventArgs;
  }
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
  std::wstring message_;
};

// The web view's settings, as the host left them.
class AcceleratorArgs final : public StandIn<ICoreWebView2AcceleratorKeyPressedEventArgs2Unused> {
 public:
  AcceleratorArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key) : kind_(kind), key_(key) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override;
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE put_IsBrowserAcceleratorKeyEnabled(BOOL value) override;
  bool handled = false;  // kept from the page
  // Whether the runtime carries the key out as its own browser key; nullopt: the host left
  // it to the runtime's setting.
  std::optional<bool> browser_key;

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2AcceleratorKeyPressedEventArgs ||
           iid == IID_ICoreWebView2AcceleratorKeyPressedEventArgs2;
  }
  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  UINT key_;
};

class Settings final : public StandIn<ICoreWebView2Settings3Unused> {
 public:
  // The runtime's defaults: everything on.
  bool dev_tools = true;
  bool default_context_menus = true;
  bool status_bar = true;
  bool zoom = true;
  bool browser_accelerators = true;
  int changes = 0;

  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override;
  std::optional<bool> default_script_dialogs;  // once the host has said

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2Settings || iid == IID_ICoreWebView2Settings2 ||
           iid == IID_ICoreWebView2Settings3;
  }
};

class ExternalSchemeArgs final
    : public StandIn<ICoreWebView2LaunchingExternalUriSchemeEventArgsUnused> {
 public:
  ExternalSchemeArgs(std::wstring uri, std::wstring origin, bool user)
      : uri_(std::move(uri)), origin_(std::move(origin)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* origin) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
  bool cancelled = false;

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2LaunchingExternalUriSchemeEventArgs;
  }
  std::wstring uri_, origin_;
  bool user_;
};

class MenuItems;

// One entry of the web view's own context menu, by its unlocalised name.
class MenuItem final : public StandIn<ICoreWebView2ContextMenuItemUnused> {
 public:
  MenuItem(std::wstring name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind, ComRef<MenuItems> children)
      : name_(std::move(name)), kind_(kind), children_(std::move(children)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* kind) override;
  HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection** out) override;
  [[nodiscard]] std::string describe() const;

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2ContextMenuItem; }
  std::wstring name_;
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_;
  ComRef<MenuItems> children_;
};

class MenuItems final : public StandIn<ICoreWebView2ContextMenuItemCollectionUnused> {
 public:
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override;
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                            ICoreWebView2ContextMenuItem** item) override;
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override;
  // The entries as names, "-" for a separator, a submenu's in brackets after its name.
  [[nodiscard]] std::vector<std::string> names() const;
  std::vector<ComRef<MenuItem>> items;

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2ContextMenuItemCollection;
  }
};

class ContextMenuArgs final : public StandIn<ICoreWebView2ContextMenuRequestedEventArgsUnused> {
 public:
  explicit ContextMenuArgs(ComRef<MenuItems> items) : items_(std::move(items)) {}
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** out) override;

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2ContextMenuRequestedEventArgs;
  }
  ComRef<MenuItems> items_;
};

// A menu from names: "-" is a separator, "name:a,b" a submenu of a and b.
[[nodiscard]] ComRef<MenuItems> menu(const std::vector<std::string>& names);

class WebView final : public StandIn<ICoreWebView2_22Unused> {
 public:
  WebView();

  // What the host asked of it.
  std::vector<std::string> navigations;
  std::vector<std::string> scripts;
  std::vector<std::string> posted;     // web messages, as JSON
  std::vector<std::string> delivered;  // those that reached a document
  // How many settings the host had changed when it first navigated; nullopt before that.
  std::optional<int> settings_at_first_navigation;
  // How many script completions had reached the host when it first navigated.
  std::optional<std::size_t> completions_at_first_navigation;
  std::size_t script_completions = 0;
  // What AddScriptToExecuteOnDocumentCreated's completions report, in order; S_OK after them.
  std::deque<HRESULT> script_results;
  // Whether Navigate goes on by itself to commit the page once it is not cancelled; a test that
  // plays the events itself turns it off.
  bool commit_navigations = true;
  ComRef<Settings> settings;
  std::vector<std::string> filters;
  std::vector<std::string> strings;  // documents navigated to as text (NavigateToString)
  int go_backs = 0;
  int removed_handlers = 0;

  // The events, raised as the runtime would raise them; each returns what the host answered.
  [[nodiscard]] bool navigation_starting(const std::string& url, bool user = false,
                                         bool redirected = false, UINT64 id = 1);
  // A frame of the page is about to navigate; whether the host cancelled it.
  [[nodiscard]] bool frame_navigation_starting(const std::string& url, bool user = false);
  // A new document committed at `url` (an error page when `error_page`).
  void commit(const std::string& url, bool error_page = false);
  // The document's own URL changed (history state, a fragment).
  void same_document(const std::string& url);
  // A web message from the top-level document at `source`; nothing when `text` is not a string.
  void message(const std::string& source, const std::optional<std::string>& text);
  [[nodiscard]] ComRef<NewWindowArgs> new_window(const std::string& url, bool user);
  [[nodiscard]] ComRef<PermissionArgs> permission(COREWEBVIEW2_PERMISSION_KIND kind);
  void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // The top-level navigation ended with `status` (UNKNOWN: successfully).
  void navigation_completed(COREWEBVIEW2_WEB_ERROR_STATUS status);
  // The user opens the context menu with `items`; what it still holds after the host.
  [[nodiscard]] std::vector<std::string> context_menu(const ComRef<MenuItems>& items);
  // A document (a frame's, by default) asks the system to start the handler of `url`'s scheme.
  [[nodiscard]] ComRef<ExternalSchemeArgs> launching_external(const std::string& url,
                                                              const std::string& origin, bool user);
  // Nothing when the host left the request alone (to the network).
  [[nodiscard]] ComRef<Response> resource(const std::string& url);
  [[nodiscard]] bool subscribed() const;
  // The page asks a question (confirm(), alert(), ...); nothing when the host does not listen.
  [[nodiscard]] ComRef<ScriptDialogArgs> script_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                       const std::string& message);

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE GoBack() override;
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;

#define MORVANE_STAND_IN_EVENT(Name, Handler)                                                      \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    on_##Name = ComRef<Handler>(handler);                                                          \
    token->value = __LINE__;                                                                       \
    return S_OK;                                                                                   \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken) override {                       \
    on_##Name.reset();                                                                             \
    ++removed_handlers;                                                                            \
    return S_OK;                                                                                   \
  }                                                                                                \
  ComRef<Handler> on_##Name;
  MORVANE_STAND_IN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  MORVANE_STAND_IN_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler)
  MORVANE_STAND_IN_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
  MORVANE_STAND_IN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
  MORVANE_STAND_IN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
  MORVANE_STAND_IN_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
  MORVANE_STAND_IN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
  MORVANE_STAND_IN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
  MORVANE_STAND_IN_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)
  MORVANE_STAND_IN_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler)
  MORVANE_STAND_IN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  MORVANE_STAND_IN_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  MORVANE_STAND_IN_EVENT(LaunchingExternalUriScheme,
                         ICoreWebView2LaunchingExternalUriSchemeEventHandler)
  MORVANE_STAND_IN_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler)
  MORVANE_STAND_IN_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler)
#undef MORVANE_STAND_IN_EVENT

  ICoreWebView2Environment* environment = nullptr;

 private:
  bool answers(REFIID iid) const override;
  // The documented end of a navigation, later on the loop.
  void carry_on(std::wstring uri);
  std::wstring source_;
  // Counted at each commit: a web message posted to one document never reaches the next.
  std::uint64_t document_ = 0;
};

class Controller final : public StandIn<ICoreWebView2Controller4Unused> {
 public:
  explicit Controller(ComRef<WebView> web_view) : view(std::move(web_view)) {}
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override;
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override;
  HRESULT STDMETHODCALLTYPE
  add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                            EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override;
  // A key reached the runtime before the page; what the host answered.
  [[nodiscard]] ComRef<AcceleratorArgs> key(
      UINT virtual_key, COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN);
  ComRef<ICoreWebView2AcceleratorKeyPressedEventHandler> on_AcceleratorKeyPressed;
  int removed_handlers = 0;

  ComRef<WebView> view;
  std::optional<bool> visible;
  std::optional<RECT> bounds;
  std::optional<bool> external_drops;
  int focus_moves = 0;
  int parent_moves = 0;
  bool closed = false;

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2Controller || iid == IID_ICoreWebView2Controller2 ||
           iid == IID_ICoreWebView2Controller3 || iid == IID_ICoreWebView2Controller4;
  }
};

class Environment final : public StandIn<ICoreWebView2EnvironmentUnused> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override;
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override;

  // Finishes the creation asked last: a new controller and web view, or `failure`.
  ComRef<Controller> finish(HRESULT failure = S_OK);
  [[nodiscard]] bool creating() const { return static_cast<bool>(pending_); }

  HRESULT refuse_creation = S_OK;  // what CreateCoreWebView2Controller answers when set
  std::vector<HWND> parents;       // of every creation asked
  ComRef<Controller> controller;   // the last one made

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2Environment; }
  ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> pending_;
};

}  // namespace morvane::test_support::webview2

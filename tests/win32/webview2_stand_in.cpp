#include "win32/webview2_stand_in.hpp"

#include <cstring>

#include "backends/win32/win32_text.hpp"

namespace morvane::test_support::webview2 {
namespace {

using morvane::backends::win32::narrow;
using morvane::backends::win32::widen;

// A text handed out as the runtime hands it out: the caller frees it.
HRESULT give(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

HRESULT give(bool value, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = value ? TRUE : FALSE;
  return S_OK;
}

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

}  // namespace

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
HRESULT PermissionArgs::GetDeferral(ICoreWebView2Deferral** out) {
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

bool WebView::navigation_starting(const std::string& url, bool user, bool redirected, UINT64 id) {
  auto args = make<NavigationStartingArgs>(widen(url), user, redirected, id);
  if (on_NavigationStarting) on_NavigationStarting->Invoke(this, args.get());
  return args->cancelled;
}

class NavigationCompletedArgs final
    : public StandIn<ICoreWebView2NavigationCompletedEventArgsUnused> {
 public:
  NavigationCompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status)
      : success_(success), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
    *value = success_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    *status = status_;
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2NavigationCompletedEventArgs;
  }
  bool success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

HRESULT Settings::put_AreDevToolsEnabled(BOOL value) {
  dev_tools = value != FALSE;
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
  browser_key_enabled = value != FALSE;
  return S_OK;
}

ComRef<AcceleratorArgs> Controller::key(UINT virtual_key, COREWEBVIEW2_KEY_EVENT_KIND kind) {
  auto args = make<AcceleratorArgs>(kind, virtual_key);
  if (on_AcceleratorKeyPressed) on_AcceleratorKeyPressed->Invoke(this, args.get());
  return args;
}

void WebView::navigation_completed(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  if (on_NavigationCompleted) {
    on_NavigationCompleted->Invoke(this, make<NavigationCompletedArgs>(success, status).get());
  }
}

HRESULT WebView::NavigateToString(LPCWSTR html) {
  strings.push_back(backends::win32::narrow(html));
  return S_OK;
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** out) {
  *out = settings.get();
  settings->AddRef();
  return S_OK;
}

void WebView::commit(const std::string& url, bool error_page) {
  source_ = widen(url);
  if (on_SourceChanged) on_SourceChanged->Invoke(this, make<SourceChangedArgs>(true).get());
  if (on_ContentLoading) {
    on_ContentLoading->Invoke(this, make<ContentLoadingArgs>(error_page).get());
  }
}

void WebView::same_document(const std::string& url) {
  source_ = widen(url);
  if (on_SourceChanged) on_SourceChanged->Invoke(this, make<SourceChangedArgs>(false).get());
}

void WebView::message(const std::string& source, const std::optional<std::string>& text) {
  std::optional<std::wstring> wide;
  if (text) wide = widen(*text);
  auto args = make<MessageArgs>(widen(source), std::move(wide));
  if (on_WebMessageReceived) on_WebMessageReceived->Invoke(this, args.get());
}

ComRef<NewWindowArgs> WebView::new_window(const std::string& url, bool user) {
  auto args = make<NewWindowArgs>(widen(url), user);
  if (on_NewWindowRequested) on_NewWindowRequested->Invoke(this, args.get());
  return args;
}

ComRef<PermissionArgs> WebView::permission(COREWEBVIEW2_PERMISSION_KIND kind) {
  auto args = make<PermissionArgs>(kind);
  if (on_PermissionRequested) on_PermissionRequested->Invoke(this, args.get());
  return args;
}

void WebView::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  if (on_ProcessFailed) on_ProcessFailed->Invoke(this, make<ProcessFailedArgs>(kind).get());
}

ComRef<Response> WebView::resource(const std::string& url) {
  auto args = make<ResourceArgs>(widen(url));
  if (on_WebResourceRequested) on_WebResourceRequested->Invoke(this, args.get());
  return args->response;
}

bool WebView::subscribed() const {
  return on_NavigationStarting && on_SourceChanged && on_ContentLoading && on_WebMessageReceived &&
         on_NewWindowRequested && on_PermissionRequested && on_ProcessFailed &&
         on_WebResourceRequested;
}

HRESULT WebView::get_Source(LPWSTR* uri) {
  return give(source_, uri);
}
HRESULT WebView::Navigate(LPCWSTR uri) {
  navigations.push_back(narrow(uri));
  return S_OK;
}
HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) {
  scripts.push_back(narrow(script));
  return S_OK;
}
HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
  posted.push_back(narrow(json));
  return S_OK;
}
HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
  filters.push_back(narrow(uri));
  return S_OK;
}
HRESULT WebView::get_CanGoBack(BOOL* value) {
  return give(true, value);
}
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
  if (FAILED(refuse_creation)) return refuse_creation;
  parents.push_back(parent);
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
  if (content != nullptr) {
    const LARGE_INTEGER start{};
    content->Seek(start, STREAM_SEEK_SET, nullptr);
    char chunk[4096];
    ULONG read = 0;
    while (SUCCEEDED(content->Read(chunk, sizeof chunk, &read)) && read > 0) {
      response->body.append(chunk, read);
    }
  }
  *out = response.get();
  (*out)->AddRef();
  return S_OK;
}

ComRef<Controller> Environment::finish(HRESULT failure) {
  auto done = std::move(pending_);
  if (FAILED(failure)) {
    done->Invoke(failure, nullptr);
    return {};
  }
  auto view = make<WebView>();
  view->environment = this;
  controller = make<Controller>(view);
  done->Invoke(S_OK, controller.get());
  return controller;
}

}  // namespace morvane::test_support::webview2

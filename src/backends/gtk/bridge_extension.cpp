// Loaded by WebKit into each web process. It gives the top-level document of every page the
// global `morvane` object whose invoke() carries a call to the program, and reports with each call
// what WebKit says of the calling document: whether it is the main frame's, whether it is still
// the document that frame shows, and the URL it was committed with. It also reports the arrow
// keys held with a modifier that the page left alone, which WebKit tells the program nothing of.
// It decides nothing; the program judges every call and every key by those facts.
//
// Frames get no object of their own, although the program would refuse their calls anyway: a
// frame of another origin then cannot even tell that it runs inside the program, nor post
// messages to it. A same-origin frame can still reach its parent's object (it can script its
// parent anyway), and then calls with its parent's document and authority.
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

#include "backends/gtk/bridge_protocol.hpp"
#include "backends/gtk/gobject_ptr.hpp"

namespace {

using morvane::backends::gtk::GObjectPtr;
using morvane::backends::gtk::bridge::kBridgeUnavailable;
using morvane::backends::gtk::bridge::kInvokeMessage;
using morvane::backends::gtk::bridge::kReplyType;

// Page script sees only `invoke`; the native sender stays in this closure. Everything the
// closure uses is taken before any page script runs, so a page cannot swap it out. Name and
// arguments travel as UTF-8 bytes: a NUL or a lone surrogate then reaches the program as what
// it is (a NUL byte, or U+FFFD) instead of cutting the text short.
constexpr const char* kBridgeScript = R"JS((function (send) {
  'use strict';
  const encoder = new TextEncoder();
  const encode = encoder.encode.bind(encoder);
  const stringify = JSON.stringify;
  const text = String;
  const PromiseType = Promise;
  const invoke = (command, args) => new PromiseType((resolve, reject) => {
    let name;
    let json;
    try {
      name = encode(text(command));
      json = stringify(args === undefined ? {} : args);
      json = encode(json === undefined ? 'null' : json);
    } catch (error) {
      reject(text(error));
      return;
    }
    send(name, json, resolve, reject);
  });
  Object.defineProperty(window, 'morvane', {
    value: Object.freeze({ invoke }), enumerable: false, configurable: false, writable: false,
  });
}))JS";

// Arrow keys held with a modifier, reported once the page has had them: every listener of the page
// has run by the time the timer fires, so defaultPrevented then says whether it kept the key. It
// listens in the capture phase on the window before any page script exists, so no page listener
// can stop it seeing one, and it holds the timer and the getter it uses from before then too. It
// runs in the page's own world, which costs no second script world per page: a page that fools it
// can only make the window go back or forward, which history.back() does for it anyway.
constexpr const char* kKeyScript = R"JS((function (report) {
  'use strict';
  const later = setTimeout;
  const prevented = Object.getOwnPropertyDescriptor(Event.prototype, 'defaultPrevented').get;
  addEventListener('keydown', (e) => {
    if (!e.isTrusted || !(e.ctrlKey || e.altKey || e.metaKey)) return;
    const key = e.key;
    if (key !== 'ArrowLeft' && key !== 'ArrowRight' && key !== 'ArrowUp' && key !== 'ArrowDown') return;
    const held = [e.ctrlKey, e.altKey, e.shiftKey, e.metaKey];
    later(() => {
      if (!prevented.call(e)) report(key, held[0], held[1], held[2], held[3]);
    }, 0);
  }, true);
}))JS";

template <class T>
GObjectPtr<T> share(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

struct PageRef {
  WebKitWebExtension* extension;
  guint64 page_id;
  GObjectPtr<WebKitFrame> frame;  // the frame the sender was made for
  WebKitScriptWorld* world;       // the world it was made in (the default one, never freed)
};

// Whether the calling document is the one its frame shows now. Each document has a global object
// of its own, and WebKit gives one script context per global object: a document its frame has
// replaced calls from a context that is no longer the frame's. A page restored from the
// back/forward cache brings its own global object back, and with it the calls of its document;
// its window object is not cleared again, so counting cleared windows would take it for stale.
bool is_current(const PageRef& ref, JSCValue* callback) {
  const GObjectPtr<JSCContext> shown(
      webkit_frame_get_js_context_for_script_world(ref.frame.get(), ref.world));
  return shown && shown.get() == jsc_value_get_context(callback);
}

// The bytes of a Uint8Array, at most `limit` + 1 of them; nothing for any other value.
std::optional<std::span<const guint8>> bytes_of(JSCValue* value, std::size_t limit) {
  if (!jsc_value_is_typed_array(value) ||
      jsc_value_typed_array_get_type(value) != JSC_TYPED_ARRAY_UINT8) {
    return std::nullopt;
  }
  gsize length = 0;
  const auto* data = static_cast<const guint8*>(jsc_value_typed_array_get_data(value, &length));
  return std::span<const guint8>(data, std::min<gsize>(length, limit + 1));
}

GVariant* byte_array(std::span<const guint8> bytes) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data);

struct PendingCall {
  GObjectPtr<JSCValue> resolve;
  GObjectPtr<JSCValue> reject;
};

void settle(std::unique_ptr<PendingCall> call, gboolean ok, const char* text) {
  JSCContext* context = jsc_value_get_context(call->resolve.get());
  GObjectPtr<JSCValue> value(ok ? jsc_value_new_from_json(context, text)
                                : jsc_value_new_string(context, text));
  if (!value) value.reset(jsc_value_new_null(context));
  const GObjectPtr<JSCValue> done(jsc_value_function_call(
      (ok ? call->resolve : call->reject).get(), JSC_TYPE_VALUE, value.get(), G_TYPE_NONE));
}

void reply_arrived(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* error = nullptr;
  const GObjectPtr<WebKitUserMessage> reply(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
  if (!reply) {
    g_clear_error(&error);
    return settle(std::move(call), FALSE, kBridgeUnavailable);
  }
  GVariant* parameters = webkit_user_message_get_parameters(reply.get());
  gboolean ok = FALSE;
  const char* text = kBridgeUnavailable;
  if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE(kReplyType))) {
    g_variant_get(parameters, "(b&s)", &ok, &text);
  }
  settle(std::move(call), ok, text);
}

void send_call(JSCValue* command, JSCValue* args, JSCValue* resolve, JSCValue* reject,
               gpointer data) {
  const auto* ref = static_cast<const PageRef*>(data);
  auto call = std::make_unique<PendingCall>(PendingCall{share(resolve), share(reject)});
  WebKitWebPage* page = webkit_web_extension_get_page(ref->extension, ref->page_id);
  const auto name = bytes_of(command, morvane::backends::gtk::bridge::kMaxCarriedNameBytes);
  const auto json = bytes_of(args, morvane::backends::gtk::bridge::kMaxCarriedArgumentBytes);
  if (page == nullptr || !name || !json) return settle(std::move(call), FALSE, kBridgeUnavailable);
  WebKitFrame* frame = ref->frame.get();
  const bool current = is_current(*ref, resolve);
  // The frame's URL is that of its committed document, never of a load still in progress; once
  // the frame shows another document, the calling document's URL is no longer known here.
  const char* url = current ? webkit_frame_get_uri(frame) : nullptr;
  WebKitUserMessage* message = webkit_user_message_new(
      kInvokeMessage, g_variant_new("(@ay@aybbms)", byte_array(*name), byte_array(*json),
                                    webkit_frame_is_main_frame(frame), current, url));
  // The reply callback owns the call from here on.
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, call.release());
}

// WebKit calls these from C: nothing may unwind into it, so every entry catches all. Running out
// of memory here leaves one call unanswered rather than the web process aborted mid-page.
void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  try {
    reply_arrived(source, result, data);
  } catch (...) {
  }
}

void send(JSCValue* command, JSCValue* args, JSCValue* resolve, JSCValue* reject, gpointer data) {
  try {
    send_call(command, args, resolve, reject, data);
  } catch (...) {
  }
}

void install_bridge(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                    gpointer extension);

struct KeyPage {
  WebKitWebExtension* extension;
  guint64 page_id;
};

void send_key(const char* key, gboolean ctrl, gboolean alt, gboolean shift, gboolean meta,
              gpointer data) {
  try {
    const auto* ref = static_cast<const KeyPage*>(data);
    WebKitWebPage* page = webkit_web_extension_get_page(ref->extension, ref->page_id);
    if (page == nullptr || key == nullptr) return;
    webkit_web_page_send_message_to_view(
        page,
        webkit_user_message_new(morvane::backends::gtk::bridge::kKeyMessage,
                                g_variant_new("(sbbbb)", key, ctrl, alt, shift, meta)),
        nullptr, nullptr, nullptr);
  } catch (...) {
  }
}

void install_keys(JSCContext* context, WebKitWebPage* page, gpointer extension) {
  try {
    const GObjectPtr<JSCValue> install(jsc_context_evaluate(context, kKeyScript, -1));
    auto ref = std::make_unique<KeyPage>(
        KeyPage{WEBKIT_WEB_EXTENSION(extension), webkit_web_page_get_id(page)});
    const GObjectPtr<JSCValue> reporter(jsc_value_new_function(
        context, nullptr, G_CALLBACK(send_key), ref.release(),
        [](gpointer data) { delete static_cast<KeyPage*>(data); }, G_TYPE_NONE, 5, G_TYPE_STRING,
        G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN));
    const GObjectPtr<JSCValue> installed(
        jsc_value_function_call(install.get(), JSC_TYPE_VALUE, reporter.get(), G_TYPE_NONE));
  } catch (...) {
  }
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer extension) {
  try {
    install_bridge(world, page, frame, extension);
  } catch (...) {
  }
}

void install_bridge(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                    gpointer extension) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  const GObjectPtr<JSCValue> install(jsc_context_evaluate(context.get(), kBridgeScript, -1));
  const guint64 page_id = webkit_web_page_get_id(page);
  auto ref = std::make_unique<PageRef>(
      PageRef{WEBKIT_WEB_EXTENSION(extension), page_id, share(frame), world});
  const GObjectPtr<JSCValue> sender(jsc_value_new_function(
      context.get(), nullptr, G_CALLBACK(send), ref.release(),
      [](gpointer data) { delete static_cast<PageRef*>(data); }, G_TYPE_NONE, 4, JSC_TYPE_VALUE,
      JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  const GObjectPtr<JSCValue> installed(
      jsc_value_function_call(install.get(), JSC_TYPE_VALUE, sender.get(), G_TYPE_NONE));
  install_keys(context.get(), page, extension);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), extension);
}

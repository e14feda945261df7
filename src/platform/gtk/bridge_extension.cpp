// Loaded by WebKit into each web process. It gives the top-level document of every page, and no
// frame, the global `morvane` object whose invoke() carries a call to the program. A frame has
// no object of its own; a same-origin frame can still reach its parent's (it can script its
// parent anyway), and then calls with its parent's document and authority.
#include <webkit2/webkit-web-extension.h>

#include <unordered_map>

#include "platform/gtk/bridge_protocol.hpp"

namespace {

using morvane::gtk::bridge::kBridgeUnavailable;
using morvane::gtk::bridge::kInvokeMessage;
using morvane::gtk::bridge::kReplyType;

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

// Each page's current document: a new one is counted whenever the main frame's window object is
// cleared for a new document, which happens when that document is committed. A sender made for
// an earlier document no longer speaks for the page.
std::unordered_map<guint64, guint64>& current_documents() {
  static std::unordered_map<guint64, guint64> documents;
  return documents;
}

struct PageRef {
  WebKitWebExtension* extension;
  guint64 page_id;
  WebKitFrame* frame;  // the main frame the sender was made for; a reference is held
  guint64 document;
};

// The bytes of a Uint8Array, at most `limit` + 1 of them; nothing for any other value.
GVariant* bytes_of(JSCValue* value, std::size_t limit) {
  if (!jsc_value_is_typed_array(value) ||
      jsc_value_typed_array_get_type(value) != JSC_TYPED_ARRAY_UINT8) {
    return nullptr;
  }
  gsize length = 0;
  const gpointer data = jsc_value_typed_array_get_data(value, &length);
  if (length > limit + 1) length = limit + 1;
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data, length, 1);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data);

struct PendingCall {
  JSCValue* resolve;
  JSCValue* reject;
};

void settle(PendingCall* call, gboolean ok, const char* text) {
  JSCContext* context = jsc_value_get_context(call->resolve);
  JSCValue* value =
      ok ? jsc_value_new_from_json(context, text) : jsc_value_new_string(context, text);
  if (value == nullptr) value = jsc_value_new_null(context);
  JSCValue* done = jsc_value_function_call(ok ? call->resolve : call->reject, JSC_TYPE_VALUE, value,
                                           G_TYPE_NONE);
  if (done != nullptr) g_object_unref(done);
  g_object_unref(value);
  g_object_unref(call->resolve);
  g_object_unref(call->reject);
  delete call;
}

void reply_arrived(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<PendingCall*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (reply == nullptr) {
    g_clear_error(&error);
    settle(call, FALSE, kBridgeUnavailable);
    return;
  }
  GVariant* parameters = webkit_user_message_get_parameters(reply);
  gboolean ok = FALSE;
  const char* text = kBridgeUnavailable;
  if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE(kReplyType))) {
    g_variant_get(parameters, "(b&s)", &ok, &text);
  }
  settle(call, ok, text);
  g_object_unref(reply);
}

void send_call(JSCValue* command, JSCValue* args, JSCValue* resolve, JSCValue* reject,
               gpointer data) {
  auto* ref = static_cast<PageRef*>(data);
  auto* call = new PendingCall{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
  WebKitWebPage* page = webkit_web_extension_get_page(ref->extension, ref->page_id);
  GVariant* name = bytes_of(command, morvane::gtk::bridge::kMaxCarriedNameBytes);
  GVariant* json = bytes_of(args, morvane::gtk::bridge::kMaxCarriedArgumentBytes);
  if (page == nullptr || name == nullptr || json == nullptr) {
    if (name != nullptr) g_variant_unref(g_variant_ref_sink(name));
    if (json != nullptr) g_variant_unref(g_variant_ref_sink(json));
    settle(call, FALSE, kBridgeUnavailable);
    return;
  }
  // The frame's URL is that of its committed document, never of a load still in progress.
  const bool current = current_documents()[ref->page_id] == ref->document;
  const char* url = current ? webkit_frame_get_uri(ref->frame) : nullptr;
  GVariant* children[] = {name, json, g_variant_new_string(url != nullptr ? url : "")};
  WebKitUserMessage* message =
      webkit_user_message_new(kInvokeMessage, g_variant_new_tuple(children, 3));
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, call);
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
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* install = jsc_context_evaluate(context, kBridgeScript, -1);
  const guint64 page_id = webkit_web_page_get_id(page);
  const guint64 document = ++current_documents()[page_id];
  auto* ref = new PageRef{WEBKIT_WEB_EXTENSION(extension), page_id,
                          WEBKIT_FRAME(g_object_ref(frame)), document};
  JSCValue* sender = jsc_value_new_function(
      context, nullptr, G_CALLBACK(send), ref,
      [](gpointer data) {
        auto* owned = static_cast<PageRef*>(data);
        g_object_unref(owned->frame);
        delete owned;
      },
      G_TYPE_NONE, 4, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  JSCValue* installed = jsc_value_function_call(install, JSC_TYPE_VALUE, sender, G_TYPE_NONE);
  if (installed != nullptr) g_object_unref(installed);
  g_object_unref(sender);
  g_object_unref(install);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), extension);
}

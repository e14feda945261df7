// Loaded by WebKit into each web process. It gives the top-level document of every page, and no
// frame, the global `morvane` object whose invoke() carries a call to the program; frames have
// no way to reach the program at all, so a frame's call is refused before anything else.
#include <webkit2/webkit-web-extension.h>

#include "platform/gtk/bridge_protocol.hpp"

namespace {

using morvane::gtk::bridge::kBridgeUnavailable;
using morvane::gtk::bridge::kInvokeMessage;
using morvane::gtk::bridge::kInvokeType;
using morvane::gtk::bridge::kReplyType;

// Page script sees only `invoke`; the native sender stays in this closure.
constexpr const char* kBridgeScript = R"JS((function (send) {
  'use strict';
  const invoke = (command, args) => new Promise((resolve, reject) => {
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      reject(String(error));
      return;
    }
    send(String(command), text === undefined ? 'null' : text, resolve, reject);
  });
  Object.defineProperty(window, 'morvane', {
    value: Object.freeze({ invoke }), enumerable: false, configurable: false, writable: false,
  });
}))JS";

struct PageRef {
  WebKitWebExtension* extension;
  guint64 page_id;
};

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

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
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

void send(const char* command, const char* args, JSCValue* resolve, JSCValue* reject,
          gpointer data) {
  auto* ref = static_cast<PageRef*>(data);
  auto* call = new PendingCall{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
  WebKitWebPage* page = webkit_web_extension_get_page(ref->extension, ref->page_id);
  if (page == nullptr) {
    settle(call, FALSE, kBridgeUnavailable);
    return;
  }
  WebKitUserMessage* message =
      webkit_user_message_new(kInvokeMessage, g_variant_new(kInvokeType, command, args));
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, call);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer extension) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* install = jsc_context_evaluate(context, kBridgeScript, -1);
  auto* ref = new PageRef{WEBKIT_WEB_EXTENSION(extension), webkit_web_page_get_id(page)};
  JSCValue* sender = jsc_value_new_function(
      context, nullptr, G_CALLBACK(send), ref,
      [](gpointer data) { delete static_cast<PageRef*>(data); }, G_TYPE_NONE, 4, G_TYPE_STRING,
      G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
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

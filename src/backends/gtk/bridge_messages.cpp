/*
 * Translates between the bridge's GVariant messages and the platform's call and reply types.
 * decode_invoke() checks name and type before it unpacks anything, then copies all it needs, so
 * the call does not depend on the message's lifetime; send_reply() packs the outcome and its text
 * as the answer to that same message.
 */
#include "backends/gtk/bridge_messages.hpp"

#include "backends/gtk/bridge_protocol.hpp"
#include "backends/gtk/ui_thread.hpp"

namespace morvane::backends::gtk {

std::optional<platform::CommandCall> decode_invoke(WebKitUserMessage* message,
                                                   std::string_view window_label) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(webkit_user_message_get_name(message), bridge::kInvokeMessage) != 0 ||
      parameters == nullptr ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(bridge::kInvokeType))) {
    return std::nullopt;
  }
  GVariant* name = nullptr;
  GVariant* args = nullptr;
  gboolean main_frame = FALSE;
  gboolean current = FALSE;
  const char* url = nullptr;
  // Each @ay yields a new reference, which bytes() releases; &s only borrows from `parameters`,
  // and `url` becomes null when the maybe is empty.
  g_variant_get(parameters, "(@ay@aybbm&s)", &name, &args, &main_frame, &current, &url);
  const auto bytes = [](GVariant* array) {
    gsize length = 0;
    const auto* data = static_cast<const char*>(g_variant_get_fixed_array(array, &length, 1));
    // Building from pointer and length keeps embedded NULs, and a null pointer gives an empty
    // string.
    std::string copy(data != nullptr ? data : "", data != nullptr ? length : 0);
    g_variant_unref(array);
    return copy;
  };
  platform::CommandCall call;
  call.name = bytes(name);
  call.args_json = bytes(args);
  call.caller.window_label = window_label;
  if (url != nullptr) call.caller.document_url = url;
  call.caller.top_level_document = main_frame != FALSE;
  call.caller.current_document = current != FALSE;
  return call;
}

void send_reply(WebKitUserMessage* message, const platform::Reply& reply) {
  assert_ui_thread();
  const bool ok = reply.has_value();
  const std::string& text = ok ? *reply : reply.error();
  webkit_user_message_send_reply(
      message, webkit_user_message_new(bridge::kReplyMessage,
                                       g_variant_new(bridge::kReplyType, ok, text.c_str())));
}

}  // namespace morvane::backends::gtk

#include "platform/gtk/bridge_messages.hpp"

#include "platform/gtk/bridge_protocol.hpp"
#include "platform/gtk/ui_thread.hpp"

namespace morvane::gtk {

std::optional<InvokeMessage> decode_invoke(WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(webkit_user_message_get_name(message), bridge::kInvokeMessage) != 0 ||
      parameters == nullptr ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(bridge::kInvokeType))) {
    return std::nullopt;
  }
  const auto bytes = [&](gsize index) {
    GVariant* child = g_variant_get_child_value(parameters, index);
    gsize length = 0;
    const auto* data = static_cast<const char*>(g_variant_get_fixed_array(child, &length, 1));
    std::string copy(data != nullptr ? data : "", data != nullptr ? length : 0);
    g_variant_unref(child);
    return copy;
  };
  InvokeMessage call{bytes(0), bytes(1), {}};
  const char* url = nullptr;
  g_variant_get_child(parameters, 2, "&s", &url);
  call.page_url = url != nullptr ? url : "";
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

}  // namespace morvane::gtk

/*
 * Turns WebKitGTK's asynchronous script call into a one-shot C++ callback that receives JSON text
 * or an Error.
 */
#include "support/page_script.hpp"

#include <memory>

namespace morvane::test_support {

void evaluate_async(WebKitWebView* view, const std::string& body, ScriptDone done) {
  if (view == nullptr) return done(std::unexpected(platform::Error{"window destroyed"}));
  // The C API carries only a raw pointer, so the callback moves to the heap and belongs to the
  // pending call until completion.
  auto* pending = new ScriptDone(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership back, so the callback is freed on both the failure and the success path,
        // after it has run.
        const std::unique_ptr<ScriptDone> finish(static_cast<ScriptDone*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          platform::Error failure{error != nullptr ? error->message : "script failed"};
          g_clear_error(&error);
          return (*finish)(std::unexpected(std::move(failure)));
        }
        char* json = jsc_value_to_json(value, 0);
        std::string text = json != nullptr ? json : "null";
        g_free(json);
        g_object_unref(value);
        (*finish)(std::move(text));
      },
      pending);
}

}  // namespace morvane::test_support

/*
 * Builds the dialog on the event-loop thread and turns its outcome into one call of the answer.
 * The response handler and the closure's clean-up share the answer on the heap, and whichever runs
 * first with it still set uses it.
 */
#include "backends/gtk/permission_prompt.hpp"

#include <memory>

#include "backends/gtk/ui_thread.hpp"

namespace morvane::backends::gtk {
namespace {

// Positive, because GTK's own response ids are negative: closing the dialog gives
// GTK_RESPONSE_DELETE_EVENT, which is not kAllow and so refuses.
enum Response : int { kAllow = 1, kDeny = 2 };

}  // namespace

void DialogPermissionPrompt::ask(platform::PermissionQuestion question,
                                 std::function<void(bool)> answer) {
  post_to_ui([this, question = std::move(question), answer = std::move(answer)]() mutable {
    GtkWindow* parent = lookup_(question.window_label);
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.text.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.deny_label.c_str(), kDeny);
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.allow_label.c_str(), kAllow);
    // Enter and a stray click default to the safe answer.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), kDeny);
    auto* pending = new std::function<void(bool)>(std::move(answer));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer data) {
          auto* owned = static_cast<std::function<void(bool)>*>(data);
          if (*owned) {
            // Emptied before the call, so that the clean-up below finds nothing left to answer and
            // cannot add a refusal.
            auto answer_once = std::move(*owned);
            *owned = nullptr;
            from_c([&] { answer_once(response == kAllow); });
          }
          // Destroying the dialog drops the signal's closure, which runs the clean-up that deletes
          // the answer.
          gtk_widget_destroy(GTK_WIDGET(shown));
        }),
        pending,
        +[](gpointer data, GClosure*) {
          // A dialog destroyed unanswered (its window went away) is a refusal.
          auto* owned = static_cast<std::function<void(bool)>*>(data);
          if (*owned) from_c([&] { (*owned)(false); });
          delete owned;
        },
        G_CONNECT_DEFAULT);
    gtk_widget_show_all(dialog);
  });
}

}  // namespace morvane::backends::gtk

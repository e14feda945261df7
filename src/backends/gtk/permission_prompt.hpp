// Asking the user about a page's permission request, in a dialog over the page's window.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/services.hpp"

namespace morvane::backends::gtk {

class DialogPermissionPrompt final : public platform::PermissionPrompt {
 public:
  // Finds the top-level GTK window of a window label; null when there is none.
  using WindowLookup = std::function<GtkWindow*(std::string_view label)>;
  explicit DialogPermissionPrompt(WindowLookup lookup) : lookup_(std::move(lookup)) {}
  // Threads: any; the dialog is shown on the event-loop thread.
  void ask(platform::PermissionQuestion question, std::function<void(bool)> answer) override;

 private:
  WindowLookup lookup_;
};

}  // namespace morvane::backends::gtk

/*
 * Creates the GTK application object and returns the shared lifecycle's result as exit status.
 */
#include "app/lifecycle.hpp"
#include "platform/gtk/gtk_app.hpp"

int main() {
  morvane::gtk::GtkDesktopApp application;
  return morvane::app::run_desktop(application);
}

#include <iostream>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"
#include "app/lifecycle.hpp"
#include "backends/gtk/gtk_app.hpp"

int main(int argc, char** argv) {
  // Answered before the application exists, so that it needs no display and never reaches a
  // running instance.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const auto answer = morvane::app::answer(morvane::app::read_command_line(args))) {
    std::cout << answer->out << std::flush;
    return answer->status;
  }
  morvane::backends::gtk::GtkDesktopApp application;
  return morvane::app::run_desktop(application);
}

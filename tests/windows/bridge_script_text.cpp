// Prints the Windows bridge's page script (with an argument: that text wrapped for the top-level
// document only), for the script's tests in Node. The script is plain text, so any build prints
// it.
#include <iostream>

#include "backends/win32/bridge_script.hpp"

int main(int argc, char** argv) {
  using morvane::backends::win32::bridge_script;
  using morvane::backends::win32::top_level_only;
  std::cout << (argc > 1 ? top_level_only(argv[1]) : bridge_script());
  return 0;
}

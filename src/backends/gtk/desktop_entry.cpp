/*
 * Builds desktop entry values in layers that must keep their order: quote each argument, double
 * every percent sign, then escape the whole as a string value. A reader undoes them in reverse.
 */
#include "backends/gtk/desktop_entry.hpp"

namespace morvane::backends::gtk {
namespace {

// The characters that desktop entries reserve in Exec arguments.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

bool needs_quotes(std::string_view argument) {
  if (argument.empty()) return true;  // unquoted, it would vanish
  for (const char c : argument) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    // Control characters are not reserved, yet a command-line reader may split on them.
    if (byte < 0x20 || byte == 0x7F || kReserved.find(c) != std::string_view::npos) return true;
  }
  return false;
}

std::string quoted_argument(std::string_view argument) {
  if (!needs_quotes(argument)) return std::string(argument);
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::string desktop_entry_value(std::string_view value) {
  std::string escaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    switch (const char c = value[i]) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case ' ':
        escaped += i == 0 ? "\\s" : " ";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string desktop_entry_exec(std::span<const std::string> argv) {
  std::string command;
  for (const auto& argument : argv) {
    // Empty only before the first argument, since even an empty argument adds a pair of quotes.
    if (!command.empty()) command += ' ';
    command += quoted_argument(argument);
  }
  std::string percent_escaped;
  for (const char c : command) {
    percent_escaped += c;
    if (c == '%') percent_escaped += '%';
  }
  // Backslashes added by quoting are doubled here: the argument a$b c becomes "a\$b c" and then
  // "a\\$b c", while 50% needs no quotes and becomes 50%%.
  return desktop_entry_value(percent_escaped);
}

}  // namespace morvane::backends::gtk

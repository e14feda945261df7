// Values for freedesktop.org desktop entry files (.desktop), escaped so that a desktop reads back
// exactly what was meant.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace morvane::backends::gtk {

// `value` as a string value: backslash, newline, tab and carriage return escaped, and a leading
// space, which a reader would strip, as \s.
[[nodiscard]] std::string desktop_entry_value(std::string_view value);

// The Exec value that starts `argv` (the program first) with exactly these arguments: an argument
// holding a reserved character is quoted, with ", `, $ and \ escaped inside the quotes; every %
// is doubled so no argument is taken for a field code; and the whole is escaped as a string value.
[[nodiscard]] std::string desktop_entry_exec(std::span<const std::string> argv);

}  // namespace morvane::backends::gtk

// The top level of a JSON text, for readers that look at a few members and ignore the rest.
//
// A full JSON library turns every value into a C++ value and so refuses what it cannot represent:
// a number beyond a double (1e400) or a string with an unpaired surrogate escape ("\ud800"). Both
// are valid JSON text. A reader that ignores those values must not refuse the document for them,
// so this scanner checks the whole text against the grammar only and hands back the top level
// as raw text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::base {

struct JsonMember {
  // With its escapes decoded; an unpaired surrogate escape becomes its 3-byte (WTF-8) form, which
  // equals no valid UTF-8 name.
  std::string name;
  std::string_view value;  // the raw value, without the whitespace around it
};

struct JsonTopLevel {
  enum class Kind { kObject, kArray, kScalar };
  Kind kind = Kind::kScalar;
  std::vector<JsonMember> members;         // kObject: every member in order, repeats kept
  std::vector<std::string_view> elements;  // kArray: each raw element
};

// The top level of `text` if `text` is exactly one JSON value (RFC 8259 grammar, whitespace
// around it allowed, nothing else) in valid UTF-8 without a byte-order mark; nullopt otherwise.
// Nesting depth is limited by memory only: the scanner does not recurse.
[[nodiscard]] std::optional<JsonTopLevel> scan_json_top_level(std::string_view text);

}  // namespace morvane::base

// Command arguments arrive from pages as JSON text. The strict reader must never crash, what it
// accepts must survive a round trip, and reading a typed argument out of it must be total.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json_strict.hpp"
#include "controls/command_args.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = morvane::base::parse_strict_json(text);
  if (!parsed) return 0;
  const auto again = morvane::base::parse_strict_json(parsed->dump());
  if (!again || *again != *parsed) std::abort();
  if (parsed->is_object()) {
    const auto read = morvane::controls::SwitchArgument::read(*parsed);
    const auto member = parsed->find("enabled");
    if (read.has_value() != (member != parsed->end() && member->is_boolean())) std::abort();
    if (read && read->enabled != member->get<bool>()) std::abort();
  }
  return 0;
}

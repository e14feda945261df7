// Typed reading of a command's named page arguments. A missing member or one of the wrong JSON
// type is the bridge's argument error; the command body never sees it.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace morvane::controls {

[[nodiscard]] inline std::optional<bool> bool_arg(const nlohmann::json& args,
                                                  std::string_view name) {
  const auto found = args.find(name);
  if (found == args.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

}  // namespace morvane::controls

// The argument shapes of the command table. Each reads a command's named page arguments from the
// JSON object the page sent; a missing member or one of the wrong JSON type is the bridge's
// argument error, and the command body never sees it. Members a shape does not name are ignored.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

namespace morvane::controls {

// A command that takes no page argument.
struct NoArguments {
  [[nodiscard]] static std::optional<NoArguments> read(const nlohmann::json&) {
    return NoArguments{};
  }
};

// `{"enabled": boolean}`: the settings page's switches.
struct SwitchArgument {
  bool enabled = false;

  [[nodiscard]] static std::optional<SwitchArgument> read(const nlohmann::json& args) {
    const auto found = args.find("enabled");
    if (found == args.end() || !found->is_boolean()) return std::nullopt;
    return SwitchArgument{found->get<bool>()};
  }
};

}  // namespace morvane::controls

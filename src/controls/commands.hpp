// The program's command surface: the table of commands, and the dispatcher that every page call
// goes through.
#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/app.hpp"
#include "platform/bridge.hpp"

namespace morvane::controls {

enum class RunMode {
  kInline,  // on the thread that delivered the call, answered before the dispatcher returns
  kAsync,   // as a task on the worker pool
};

using CommandResult = std::expected<nlohmann::ordered_json, std::string>;
using CommandBody = std::function<CommandResult(platform::App&, platform::Window& caller)>;

struct CommandEntry {
  std::string_view name;
  RunMode mode;
  // Reads the page arguments and returns the body bound to them, or nothing when the arguments
  // do not fit the command.
  std::optional<CommandBody> (*bind)(const nlohmann::json& args);
};

[[nodiscard]] std::span<const CommandEntry> command_table();

// Routes one page call: the frame check, the capabilities, the exact name, strict arguments,
// then the body inline or on the worker pool. Answers the call exactly once.
void handle_command(platform::App& app, platform::CommandCall call);

}  // namespace morvane::controls

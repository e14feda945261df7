#include "controls/commands.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "app/config.hpp"
#include "controls/command_args.hpp"
#include "controls/startup_command.hpp"
#include "controls/status_commands.hpp"
#include "platform/json_strict.hpp"

namespace morvane::controls {
namespace {

using platform::App;
using platform::Window;

std::optional<CommandBody> bind_desktop_status(const nlohmann::json&) {
  return CommandBody(&desktop_status);
}

std::optional<CommandBody> bind_set_notifications(const nlohmann::json& args) {
  const auto enabled = bool_arg(args, "enabled");
  if (!enabled) return std::nullopt;
  return CommandBody(
      [on = *enabled](App& app, Window& caller) { return set_notifications(app, caller, on); });
}

std::optional<CommandBody> bind_set_startup(const nlohmann::json& args) {
  const auto enabled = bool_arg(args, "enabled");
  if (!enabled) return std::nullopt;
  return CommandBody(
      [on = *enabled](App& app, Window& caller) { return set_startup(app, caller, on); });
}

// A command whose body the program does not have is not listed, and is declined like any
// unknown name.
constexpr std::array kCommands{
    CommandEntry{"desktop_status", RunMode::kInline, &bind_desktop_status},
    CommandEntry{"set_notifications", RunMode::kInline, &bind_set_notifications},
    CommandEntry{"set_startup", RunMode::kInline, &bind_set_startup},
};

platform::Reply to_reply(const CommandResult& result) {
  if (!result) return std::unexpected(result.error());
  return result->dump();
}

void refuse(platform::CommandCall& call, std::string_view message) {
  call.respond(std::unexpected(std::string(message)));
}

}  // namespace

std::span<const CommandEntry> command_table() {
  return kCommands;
}

void handle_command(App& app, platform::CommandCall call) {
  if (!call.top_level_document || !call.window) return refuse(call, platform::kBridgeFrameRefused);
  if (!app::admits(call.name, call.window->label(), call.page_url, app.asset_origin())) {
    return refuse(call, platform::kBridgeNotAllowed);
  }
  const auto entry = std::ranges::find(kCommands, call.name, &CommandEntry::name);
  if (entry == kCommands.end()) return refuse(call, platform::kBridgeUnknownCommand);

  const auto args = platform::parse_strict_json(call.args_json);
  if (!args || !args->is_object()) return refuse(call, platform::kBridgeInvalidArgs);
  auto body = entry->bind(*args);
  if (!body) return refuse(call, platform::kBridgeInvalidArgs);

  if (entry->mode == RunMode::kInline) {
    call.respond(to_reply((*body)(app, *call.window)));
    return;
  }
  app.executor().spawn([&app, body = std::move(*body), call = std::move(call)]() mutable {
    call.respond(to_reply(body(app, *call.window)));
  });
}

}  // namespace morvane::controls

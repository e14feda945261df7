#include "controls/commands.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <utility>

#include "base/json_strict.hpp"
#include "controls/command_args.hpp"
#include "controls/messages.hpp"
#include "controls/reminder_commands.hpp"
#include "controls/startup_command.hpp"
#include "controls/status_commands.hpp"
#include "controls/update_commands.hpp"
#include "controls/workspace_commands.hpp"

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

std::optional<CommandBody> bind_open_workspace(const nlohmann::json&) {
  return CommandBody(&open_workspace);
}

std::optional<CommandBody> bind_reconnect_workspace(const nlohmann::json&) {
  return CommandBody(&reconnect_workspace);
}

std::optional<CommandBody> bind_sync_reminders(const nlohmann::json& args) {
  const auto identity = args.find("identity");
  const auto rows = args.find("rows");
  if (identity == args.end() || !identity->is_string() || rows == args.end()) return std::nullopt;
  auto reminders = reminder_rows(*rows);
  if (!reminders) return std::nullopt;
  // A body runs once, so it hands the list over instead of copying it.
  return CommandBody([identity = identity->get<std::string>(), reminders = std::move(*reminders)](
                         App& app, Window& caller) mutable {
    return sync_reminders(app, caller, std::move(identity), std::move(reminders));
  });
}

std::optional<CommandBody> bind_set_startup(const nlohmann::json& args) {
  const auto enabled = bool_arg(args, "enabled");
  if (!enabled) return std::nullopt;
  return CommandBody(
      [on = *enabled](App& app, Window& caller) { return set_startup(app, caller, on); });
}

std::optional<CommandBody> bind_check_updates(const nlohmann::json&) {
  return CommandBody(&check_updates);
}

std::optional<CommandBody> bind_install_update(const nlohmann::json&) {
  return CommandBody(&install_update);
}

std::optional<CommandBody> bind_quit_app(const nlohmann::json&) {
  return CommandBody(&quit_app);
}

constexpr std::array kCommands{
    CommandEntry{"check_updates", RunMode::kAsync, &bind_check_updates},
    CommandEntry{"desktop_status", RunMode::kInline, &bind_desktop_status},
    CommandEntry{"install_update", RunMode::kInline, &bind_install_update},
    CommandEntry{"open_workspace", RunMode::kAsync, &bind_open_workspace},
    CommandEntry{"quit_app", RunMode::kInline, &bind_quit_app},
    CommandEntry{"reconnect_workspace", RunMode::kAsync, &bind_reconnect_workspace},
    CommandEntry{"set_notifications", RunMode::kInline, &bind_set_notifications},
    CommandEntry{"set_startup", RunMode::kInline, &bind_set_startup},
    CommandEntry{"sync_reminders", RunMode::kInline, &bind_sync_reminders},
};

// The page's answer, given once: a second answer to the same call is dropped, so an exception
// thrown after a body answered cannot answer again.
class Answer {
 public:
  explicit Answer(std::function<void(platform::Reply)> respond)
      : respond_(std::make_shared<State>(std::move(respond))) {}

  void operator()(platform::Reply reply) const {
    if (respond_->given.exchange(true)) return;
    respond_->respond(std::move(reply));
  }
  void refuse(std::string_view message) const { (*this)(std::unexpected(std::string(message))); }

 private:
  struct State {
    explicit State(std::function<void(platform::Reply)> r) : respond(std::move(r)) {}
    std::function<void(platform::Reply)> respond;
    std::atomic<bool> given{false};
  };
  std::shared_ptr<State> respond_;
};

platform::Reply to_reply(const CommandResult& result) {
  if (!result) return std::unexpected(result.error());
  return result->dump();
}

void run_body(const CommandBody& body, App& app, Window& caller, const Answer& answer) {
  try {
    answer(to_reply(body(app, caller)));
  } catch (...) {
    answer.refuse(kBridgeCommandFailed);
  }
}

void dispatch(App& app, const std::vector<Capability>& capabilities, platform::CommandCall& call,
              const Answer& answer) {
  if (!call.top_level_document || !call.window) return answer.refuse(kBridgeFrameRefused);
  if (!admits(capabilities, call.name, call.window->label(), call.page_url, app.asset_origin())) {
    return answer.refuse(kBridgeNotAllowed);
  }
  const auto entry = std::ranges::find(kCommands, call.name, &CommandEntry::name);
  if (entry == kCommands.end() || entry->bind == nullptr) {
    return answer.refuse(kBridgeUnknownCommand);
  }

  if (call.args_json.size() > kMaxArgumentBytes) return answer.refuse(kBridgeInvalidArgs);
  const auto args = base::parse_strict_json(call.args_json);
  if (!args || !args->is_object()) return answer.refuse(kBridgeInvalidArgs);
  auto body = entry->bind(*args);
  if (!body) return answer.refuse(kBridgeInvalidArgs);

  if (entry->mode == RunMode::kInline) return run_body(*body, app, *call.window, answer);
  app.executor().spawn([&app, body = std::move(*body), window = call.window, answer] {
    run_body(body, app, *window, answer);
  });
}

}  // namespace

std::span<const CommandEntry> command_table() {
  return kCommands;
}

void handle_command(App& app, const std::vector<Capability>& capabilities,
                    platform::CommandCall call) {
  const Answer answer(std::move(call.respond));
  try {
    dispatch(app, capabilities, call, answer);
  } catch (...) {
    answer.refuse(kBridgeCommandFailed);
  }
}

}  // namespace morvane::controls

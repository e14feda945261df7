#include "controls/commands.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/json_strict.hpp"
#include "controls/call_queue.hpp"
#include "controls/command_args.hpp"
#include "controls/messages.hpp"
#include "controls/origin_gate.hpp"
#include "controls/reminder_commands.hpp"
#include "controls/startup_command.hpp"
#include "controls/status_commands.hpp"
#include "controls/update_commands.hpp"
#include "controls/workspace_commands.hpp"

namespace morvane::controls {
namespace {

using platform::App;
using platform::Caller;

// The one binder: reads the row's argument shape and binds the body to what it read. A body that
// takes no page argument is bound as it is; the others get their arguments handed over, since a
// body runs once.
// A shape that reads its own text (the reminder push, the one large argument) does so by the
// same strict grammar; every other shape reads the JSON object the strict reader built.
template <class Arguments>
std::optional<Arguments> read_arguments(std::string_view text) {
  if constexpr (requires { Arguments::read_text(text); }) {
    return Arguments::read_text(text);
  } else {
    const auto args = base::parse_strict_json(text);
    if (!args || !args->is_object()) return std::nullopt;
    return Arguments::read(*args);
  }
}

template <class Arguments, auto Body>
std::optional<CommandBody> bind(std::string_view args_json) {
  auto read = read_arguments<Arguments>(args_json);
  if (!read) return std::nullopt;
  if constexpr (std::is_same_v<Arguments, NoArguments>) {
    return CommandBody(Body);
  } else {
    return CommandBody([arguments = std::move(*read)](App& app, const Caller& caller) mutable {
      return Body(app, caller, std::move(arguments));
    });
  }
}

// One row: the name, where the body runs, its caller test, and its argument shape with the body.
template <class Arguments, auto Body>
constexpr CommandEntry row(std::string_view name, RunMode mode, CallerTest test) {
  return {name, mode, test, &bind<Arguments, Body>};
}

using enum RunMode;
using enum CallerTest;

constexpr std::array kCommands{
    row<NoArguments, &check_updates>("check_updates", kAsync, kLocalPage),
    row<NoArguments, &desktop_status>("desktop_status", kInline, kLocalPage),
    row<NoArguments, &install_update>("install_update", kInline, kLocalPage),
    row<NoArguments, &open_workspace>("open_workspace", kAsync, kLocalPage),
    row<NoArguments, &quit_app>("quit_app", kInline, kLocalPage),
    row<NoArguments, &reconnect_workspace>("reconnect_workspace", kAsync, kLocalPage),
    row<SwitchArgument, &set_notifications>("set_notifications", kInline, kLocalPage),
    row<SwitchArgument, &set_startup>("set_startup", kInline, kLocalPage),
    row<ReminderPush, &sync_reminders>("sync_reminders", kQueued, kWorkspaceSource),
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

CallerVerdict pass_caller_test(CallerTest test, const Caller& caller, const App& app) {
  switch (test) {
    case kLocalPage:
      return require_local_origin(caller, app.asset_origin());
    case kWorkspaceSource:
      return require_workspace_source(caller);
  }
  return std::unexpected(std::string(kBridgeNotAllowed));
}

// The caller test is the body's first step, on whichever thread the body runs.
void run_body(const CommandEntry& entry, const CommandBody& body, App& app, const Caller& caller,
              const Answer& answer) {
  try {
    if (auto passed = pass_caller_test(entry.caller_test, caller, app); !passed) {
      return answer.refuse(passed.error());
    }
    answer(to_reply(body(app, caller)));
  } catch (...) {
    answer.refuse(kBridgeCommandFailed);
  }
}

// Reads the arguments into the row's shape, then runs the body where the row says.
void read_and_run(const CommandEntry& entry, App& app, platform::CommandCall& call,
                  const Answer& answer) {
  auto body = entry.bind(call.args_json);
  if (!body) return answer.refuse(kBridgeInvalidArgs);

  if (entry.mode != kAsync) return run_body(entry, *body, app, call.caller, answer);
  app.executor().spawn([&app, &entry, body = std::move(*body), caller = std::move(call.caller),
                        answer] { run_body(entry, body, app, caller, answer); });
}

void dispatch(App& app, const std::vector<Capability>& capabilities, platform::CommandCall& call,
              const Answer& answer) {
  // Neither a frame nor a document its window has replaced speaks for the window, whatever its
  // URL: refused before the capabilities are looked at.
  if (!call.caller.top_level_document) return answer.refuse(kBridgeFrameRefused);
  if (!call.caller.current_document) return answer.refuse(kBridgeNotAllowed);
  if (!admits(capabilities, call.name, call.caller, app.asset_origin())) {
    return answer.refuse(kBridgeNotAllowed);
  }
  const auto entry = std::ranges::find(kCommands, call.name, &CommandEntry::name);
  if (entry == kCommands.end()) return answer.refuse(kBridgeUnknownCommand);
  if (call.args_json.size() > kMaxArgumentBytes) return answer.refuse(kBridgeInvalidArgs);

  if (entry->mode != kQueued) return read_and_run(*entry, app, call, answer);
  const auto queue = app.state<CallQueue>();
  if (!queue) return answer.refuse(kBridgeStateUnavailable);
  const std::string window = call.caller.window_label;
  const bool taken = queue->submit(
      app.executor(), window, [&app, &command = *entry, call = std::move(call), answer]() mutable {
        try {
          read_and_run(command, app, call, answer);
        } catch (...) {
          answer.refuse(kBridgeCommandFailed);
        }
      });
  if (!taken) answer.refuse(kBridgeBusy);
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

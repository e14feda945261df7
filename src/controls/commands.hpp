// The program's command surface: the one table of commands, and the dispatcher that every page
// call goes through.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "controls/admission.hpp"
#include "platform/app.hpp"
#include "platform/bridge.hpp"

namespace morvane::controls {

enum class RunMode {
  kInline,  // on the thread that delivered the call, answered before the dispatcher returns
  kAsync,   // as a task on the worker pool
  // Read and run on the worker pool, one call of a window at a time in the order they came, and
  // refused while the window has CallQueue::kMaxPerWindow of them unanswered: for a command a
  // page may call often with a large argument, which the delivering thread must not read.
  kQueued,
};

// The command's own caller test, run on the caller record after admission and the arguments, and
// before the body.
enum class CallerTest {
  kLocalPage,        // require_local_origin: the `desktop` window on the packaged local page
  kWorkspaceSource,  // the reminder push's source test: the `workspace` window on its origin
};

using CommandResult = std::expected<nlohmann::ordered_json, std::string>;
// A body bound to its page arguments. It runs only once its caller test has passed.
using CommandBody = std::function<CommandResult(platform::App&, const platform::Caller&)>;

struct CommandEntry {
  std::string_view name;
  RunMode mode;
  CallerTest caller_test;
  // Reads the page arguments' text, strictly, in the command's argument shape and returns the body
  // bound to them, or nothing when the text is no JSON object or does not fit the shape.
  std::optional<CommandBody> (*bind)(std::string_view args_json);
};

// Every command a page may name, in name order. A command is callable only from a page that a
// capability grants it to (app/config.cpp); a row alone grants nothing.
[[nodiscard]] std::span<const CommandEntry> command_table();

// Argument text longer than this is refused before it is parsed. The largest real call, a full
// reminder list (64 rows of an 80-byte id and a due time, and an 80-byte identity), is under
// 8 KiB; parsing megabytes on the thread that delivers calls would freeze every window.
inline constexpr std::size_t kMaxArgumentBytes = 64 * 1024;

// Routes one page call, deciding every rule from its caller record: a frame or a replaced
// document first, then the capabilities, the exact name, strict arguments, the command's caller
// test, then the body inline or on the worker pool. A queued command's call is read on the worker
// pool, in the window's queue (the CallQueue the application manages; without one it is refused).
// Answers the call exactly once, whatever the body does; a body that throws is answered with a
// fixed refusal and nothing of the exception.
void handle_command(platform::App& app, const std::vector<Capability>& capabilities,
                    platform::CommandCall call);

}  // namespace morvane::controls

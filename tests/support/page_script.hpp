// Running script in a real window's page from outside the program, for the benchmark and test
// hosts that drive the real program. The program itself never does this.
#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <string>

#include "platform/error.hpp"

namespace morvane::test_support {

using ScriptDone = std::function<void(std::expected<std::string, platform::Error>)>;

// Runs `body` as the body of an async function in the top-level document's page world and hands
// `done` the awaited result as JSON text ("null" for undefined). Event-loop thread only; `done`
// runs there too, exactly once.
void evaluate_async(WebKitWebView* view, const std::string& body, ScriptDone done);

}  // namespace morvane::test_support

// A page's permission question, as a task dialog over the window that asks.
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>

#include "backends/win32/ui_loop.hpp"
#include "platform/services.hpp"

namespace morvane::backends::win32 {

class TaskDialogPermissionPrompt final : public platform::PermissionPrompt {
 public:
  // `owner` gives the window of a label, null when there is none. Threads: the loop's.
  using OwnerLookup = std::function<HWND(std::string_view label)>;
  TaskDialogPermissionPrompt(morvane::backends::win32::UiLoop& loop, OwnerLookup owner)
      : loop_(loop), owner_(std::move(owner)) {}

  // The deny button is the default, so Enter or a stray click refuses. Threads: any; returns at
  // once; `answer` is called on the loop (or at once with false when the loop has ended).
  void ask(platform::PermissionQuestion question, std::function<void(bool)> answer) override;

 private:
  morvane::backends::win32::UiLoop& loop_;
  OwnerLookup owner_;
};

}  // namespace morvane::backends::win32

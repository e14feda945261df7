// What a workspace page may use (microphone, camera, notifications, location): the user decides,
// once per origin and kind, and the answer holds until the program ends. Pages of any other
// origin are refused without asking.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/app.hpp"

namespace morvane::workspace {

// The answers given so far. Threads: any.
class PermissionMemory {
 public:
  [[nodiscard]] std::optional<bool> recall(const std::string& origin,
                                           platform::PermissionKind kind) const;
  void remember(const std::string& origin, platform::PermissionKind kind, bool granted);

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, platform::PermissionKind>, bool> answers_;
};

// The question for a page of `host` asking for `kind`; nothing for a kind that is never asked.
[[nodiscard]] std::optional<std::string> permission_question(std::string_view host,
                                                             platform::PermissionKind kind);

inline constexpr std::string_view kPermissionAllow = "Allow";
inline constexpr std::string_view kPermissionBlock = "Block";

// Decides one request of a page at `page_url` in the window `window_label`: refused at once
// unless the page is on `workspace_origin` and the kind is one a user is asked about; otherwise
// the remembered answer, or the user's. Threads: any.
void decide_permission(platform::App& app, PermissionMemory& memory,
                       std::string_view workspace_origin, std::string_view window_label,
                       platform::PermissionKind kind, std::string_view page_url,
                       platform::PermissionAnswer answer);

}  // namespace morvane::workspace

/*
 * Answers a page's permission request with a refusal, a remembered answer or the user's choice.
 * The checks run in that order, so a page of another origin or a kind that is never asked leaves
 * no trace in the memory. Only the user's choice is stored, under origin and kind together, and
 * later requests with the same pair get it without a prompt.
 */
#include "workspace/permissions.hpp"

#include <memory>

#include "base/url/url.hpp"

namespace morvane::workspace {

using platform::PermissionKind;

std::optional<bool> PermissionMemory::recall(const std::string& origin, PermissionKind kind) const {
  std::lock_guard lock(mutex_);
  // Microphone, camera and both together are separate keys, so an answer for one says nothing
  // about the others.
  const auto found = answers_.find({origin, kind});
  if (found == answers_.end()) return std::nullopt;
  return found->second;
}

void PermissionMemory::remember(const std::string& origin, PermissionKind kind, bool granted) {
  std::lock_guard lock(mutex_);
  answers_[{origin, kind}] = granted;
}

std::optional<std::string> permission_question(std::string_view host, PermissionKind kind) {
  std::string_view what;
  switch (kind) {
    case PermissionKind::kMicrophone:
      what = " wants to use your microphone.";
      break;
    case PermissionKind::kCamera:
      what = " wants to use your camera.";
      break;
    case PermissionKind::kMicrophoneAndCamera:
      what = " wants to use your microphone and camera.";
      break;
    case PermissionKind::kNotifications:
      what = " wants to show notifications.";
      break;
    case PermissionKind::kLocation:
      what = " wants to know your location.";
      break;
    case PermissionKind::kOther:
      // Nothing the workspace needs; a question the user cannot judge is not asked.
      return std::nullopt;
  }
  return std::string(host) + std::string(what);
}

void decide_permission(platform::App& app, PermissionMemory& memory,
                       std::string_view workspace_origin, std::string_view window_label,
                       PermissionKind kind, std::string_view page_url,
                       platform::PermissionAnswer answer) {
  const auto page = base::url::parse(page_url);
  // The host is tested here because it is dereferenced just below to build the question.
  if (!page || page->origin() != workspace_origin || !page->host) return answer(false);
  auto question = permission_question(*page->host, kind);
  if (!question) return answer(false);
  const std::string origin = page->origin();
  if (const auto known = memory.recall(origin, kind)) return answer(*known);
  // The callback holds memory by reference, so memory must outlive the prompt. The origin and the
  // answer are its own. Recording comes before answering, so a request made from within answer
  // already finds the choice.
  app.permission_prompt().ask({std::string(window_label), std::move(*question),
                               std::string(kPermissionAllow), std::string(kPermissionBlock)},
                              [&memory, origin, kind, answer = std::move(answer)](bool granted) {
                                memory.remember(origin, kind, granted);
                                answer(granted);
                              });
}

}  // namespace morvane::workspace

#include "workspace/unreachable.hpp"

#include <algorithm>

namespace morvane::workspace {

using platform::LoadFailureKind;

std::optional<UnreachableReason> unreachable_reason(LoadFailureKind kind) {
  switch (kind) {
    case LoadFailureKind::kCancelled:
      return std::nullopt;
    case LoadFailureKind::kNoNetwork:
    case LoadFailureKind::kHostNotFound:
      return UnreachableReason::kNoConnection;
    case LoadFailureKind::kCertificate:
      return UnreachableReason::kCertificateRefused;
    // A failure the web view does not name is still the workspace not being there: the page
    // and its retries are better than a blank window.
    case LoadFailureKind::kRefused:
    case LoadFailureKind::kTimedOut:
    case LoadFailureKind::kConnectionLost:
    case LoadFailureKind::kOther:
      return UnreachableReason::kNoAnswer;
  }
  return UnreachableReason::kNoAnswer;
}

std::string_view reason_text(UnreachableReason reason) {
  switch (reason) {
    case UnreachableReason::kNoConnection:
      return kNoConnectionText;
    case UnreachableReason::kCertificateRefused:
      return kCertificateRefusedText;
    case UnreachableReason::kNoAnswer:
      break;
  }
  return kNoAnswerText;
}

std::string retry_target(std::string_view failed_url, bool window_loads, std::string_view home) {
  return std::string(window_loads && !failed_url.empty() ? failed_url : home);
}

std::chrono::milliseconds RetrySchedule::next() {
  pause_ = pause_ == std::chrono::milliseconds{0} ? kFirst : std::min(pause_ * 2, kMax);
  return pause_;
}

}  // namespace morvane::workspace

// When the workspace cannot be reached: which failed loads show the program's own page, what it
// says, when the window tries again by itself and what a retry loads.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/web_shell.hpp"

namespace morvane::workspace {

// Why the page says the workspace cannot be reached, in plain words.
inline constexpr std::string_view kNoConnectionText = "There is no network connection.";
inline constexpr std::string_view kNoAnswerText = "The workspace did not answer.";
inline constexpr std::string_view kCertificateRefusedText =
    "The workspace's certificate was refused.";

enum class UnreachableReason {
  kNoConnection,
  kNoAnswer,
  kCertificateRefused,
};

// The program's page for a failure of this kind, or nullopt for one that is not the workspace
// being out of reach (a load stopped on purpose), which keeps what the window shows.
[[nodiscard]] std::optional<UnreachableReason> unreachable_reason(platform::LoadFailureKind kind);

[[nodiscard]] std::string_view reason_text(UnreachableReason reason);

// What a retry loads: the page that failed when the window would load it, else the workspace
// root (`home`).
[[nodiscard]] std::string retry_target(std::string_view failed_url, bool window_loads,
                                       std::string_view home);

// The pauses before each retry in a row of failures: kFirst, then twice the one before, never
// more than kMax, so the page comes back at most kMax after the workspace does. A page that
// loads starts the row over.
class RetrySchedule {
 public:
  static constexpr std::chrono::milliseconds kFirst{2'000};
  static constexpr std::chrono::milliseconds kMax{30'000};

  [[nodiscard]] std::chrono::milliseconds next();
  void reset() { pause_ = std::chrono::milliseconds{0}; }

 private:
  std::chrono::milliseconds pause_{0};
};

}  // namespace morvane::workspace

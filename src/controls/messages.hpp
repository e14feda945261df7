// The messages the bridge and the command bodies answer a page with. A command never shows a
// platform error: each failure maps to one of these fixed texts, and the settings page shows its
// own generic message for any of them. The update status texts, which check_updates also answers
// with, live beside the check that leaves them (updates/check.hpp, and the first one with the
// state that holds it, state/desktop_state.hpp): the feature folders do not include this one.
// A call that never reached the core, or found no handler there, is answered with
// kBridgeUnavailable, by the application (through PlatformConfig) or by the backend's page-side
// half when the native side cannot be reached.
#pragma once

#include <string_view>

namespace morvane::controls {

// The bridge cannot carry the call to a command handler at all.
inline constexpr std::string_view kBridgeUnavailable = "Command bridge unavailable";
// The bridge's own refusals, given before any command body runs.
inline constexpr std::string_view kBridgeFrameRefused =
    "Commands may only be called by the page itself";
inline constexpr std::string_view kBridgeNotAllowed = "Command not allowed";
inline constexpr std::string_view kBridgeUnknownCommand = "Unknown command";
inline constexpr std::string_view kBridgeInvalidArgs = "Invalid arguments";
inline constexpr std::string_view kBridgeStateUnavailable = "Application state unavailable";
// The calling window already has as many calls waiting as it may (controls/call_queue.hpp).
inline constexpr std::string_view kBridgeBusy = "Command bridge busy";
// A command body that failed in a way it did not foresee; nothing of the failure is passed on.
inline constexpr std::string_view kBridgeCommandFailed = "Command failed";

// The origin gate in front of every desktop control.
inline constexpr std::string_view kDesktopControlsLocalOnly = "Desktop controls are local only";
inline constexpr std::string_view kWindowUnavailable = "Window unavailable";
inline constexpr std::string_view kUntrustedDesktopOrigin = "Untrusted desktop origin";

// set_notifications
inline constexpr std::string_view kSettingsDirectoryUnavailable = "Settings directory unavailable";
inline constexpr std::string_view kSettingsCouldNotBeSaved = "Settings could not be saved";

// set_startup and desktop_status
inline constexpr std::string_view kStartupCouldNotChange =
    "Windows startup setting could not change";
inline constexpr std::string_view kStartupStatusUnavailable = "Startup status unavailable";

// open_workspace and reconnect_workspace
inline constexpr std::string_view kWorkspaceCouldNotOpen =
    "Workspace could not open. Retry from desktop settings.";
inline constexpr std::string_view kWorkspaceCouldNotReconnect = "Workspace could not reconnect";

// sync_reminders
inline constexpr std::string_view kUntrustedReminderSource = "Untrusted reminder source";
inline constexpr std::string_view kInvalidReminderData = "Invalid reminder data";

// install_update and quit_app (check_updates answers with the update status texts of the check)
inline constexpr std::string_view kNoVerifiedUpdate = "No verified update is ready";
inline constexpr std::string_view kUpdateInstallationFailed =
    "Update installation failed. Retry when ready.";

}  // namespace morvane::controls

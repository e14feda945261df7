// Installing a held update: the installer goes to a private temporary file and is started with
// the arguments that tell it to update quietly and start the program again; then the program
// ends. Every failure leaves the program running and the update held, ready for another try.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"
#include "state/pending_update.hpp"

namespace morvane::updates {

enum class InstallError {
  kUnknownKind,  // the first bytes name no installer this program knows
  kUnknownMode,  // the install mode setting is none of passive, quiet and basicUi
  kNotWritten,   // the temporary file could not be written
  kNotStarted,   // the system did not start it
};

// The kind, from the first bytes alone.
[[nodiscard]] std::optional<platform::InstallerKind> installer_kind(
    std::span<const std::uint8_t> installer);

// The installer's arguments: the mode's flag ("/P" passive, "/S" quiet, none for basicUi),
// "/UPDATE", "/R" unless basicUi, "/ARGS" and then the program's own arguments as they are. Each
// stays one argument; the starter escapes them as its system needs.
[[nodiscard]] std::expected<std::vector<std::string>, InstallError> installer_arguments(
    std::string_view install_mode, std::span<const std::string> own_arguments);

// The temporary file's name for each kind: a Windows shell picks the program by the extension.
[[nodiscard]] std::string_view installer_file_name(platform::InstallerKind kind);

// Installs `update`: the installer is started, then the application's pre-exit clean-up runs and
// the process ends. A failure leaves the program as it was. On success the process has ended with
// status 0 and this does not return (only a test double lets it). Threads: any; it never waits for
// the event loop.
[[nodiscard]] std::expected<void, InstallError> install(platform::App& app,
                                                        const state::PendingUpdate& update);

}  // namespace morvane::updates

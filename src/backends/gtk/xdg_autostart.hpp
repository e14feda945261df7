// Launch at sign-in as an XDG autostart entry in the user's configuration folder.
#pragma once

#include <filesystem>
#include <functional>

#include "backends/gtk/executable_path.hpp"
#include "platform/services.hpp"

namespace morvane::backends::gtk {

class XdgAutostart final : public platform::LaunchAtStartup {
 public:
  // `program` names the file the entry starts: the running program's own file, asked at each
  // enable() because it can be replaced while the program runs.
  explicit XdgAutostart(std::function<std::filesystem::path()> program = executable_path);

  // Threads: event-loop thread, during registration, before any command can run.
  void configure(platform::LaunchAtStartupSettings settings);
  // Threads: any; file work only, no event-loop wait.
  // Writes the entry as base::replace_file does: a link stays and its target is replaced, the
  // entry keeps its mode, and an entry without its owner's write bit is a failure (kAccessDenied).
  [[nodiscard]] std::expected<void, platform::Error> enable() override;
  [[nodiscard]] std::expected<void, platform::Error> disable() override;
  // An entry that is not a readable desktop entry registers nothing: false. Something other than
  // a regular file there is a failure, found without waiting on it.
  [[nodiscard]] std::expected<bool, platform::Error> is_enabled() override;

 private:
  [[nodiscard]] std::expected<std::filesystem::path, platform::Error> entry_path() const;
  std::function<std::filesystem::path()> program_;
  platform::LaunchAtStartupSettings settings_;
};

}  // namespace morvane::backends::gtk

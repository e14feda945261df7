// Launch at sign-in: the shared registry rules over the real registry, for the running program.
#pragma once

#include <filesystem>
#include <memory>

#include "backends/win32/win32_registry.hpp"
#include "platform/common/startup_registration.hpp"
#include "platform/services.hpp"

namespace morvane::backends::win32 {

// This program's own file. Threads: any.
[[nodiscard]] std::filesystem::path executable_path();

class Win32LaunchAtStartup final : public platform::LaunchAtStartup {
 public:
  // The entry starts `program` (this program's file unless given) with the settings' arguments.
  explicit Win32LaunchAtStartup(platform::LaunchAtStartupSettings settings,
                                std::filesystem::path program = executable_path());
  // Threads (all three): any; registry work only.
  [[nodiscard]] std::expected<void, platform::Error> enable() override { return rules_.enable(); }
  [[nodiscard]] std::expected<void, platform::Error> disable() override { return rules_.disable(); }
  [[nodiscard]] std::expected<bool, platform::Error> is_enabled() override {
    return rules_.is_enabled();
  }

 private:
  Win32Registry registry_;
  platform::common::RegistryStartup rules_;
};

}  // namespace morvane::backends::win32

// Launch at sign-in through the Windows registry's Run keys, as Windows and its startup-apps
// settings read them. Portable: the rules run over any Registry, so they are tested everywhere
// against an in-memory one, and the Win32 backend hands them the real registry.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/common/registry.hpp"
#include "platform/services.hpp"

namespace morvane::platform::common {

inline constexpr std::string_view kRunKey = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr std::string_view kStartupApprovedKey =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
// What the startup-apps settings write for an entry they let run.
inline constexpr std::array<std::uint8_t, 12> kApprovedValue{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The Run value's command: the program in double quotes, then the arguments, single spaces
// between. Unquoted, a path with a space in it (every per-user install folder of a user whose
// name has one) is read as a search: Windows would try "C:\Users\Ann.exe" first.
[[nodiscard]] std::string run_command(std::string_view program, std::span<const std::string> args);

// Whether the startup-apps settings marked an entry as not to run: an approval value of at least
// 8 bytes whose last 8 are not all zero. Shorter values say nothing.
[[nodiscard]] bool approval_marks_disabled(std::span<const std::uint8_t> value);

class RegistryStartup final : public platform::LaunchAtStartup {
 public:
  // `name` names the entry; `program` and `args` make its command (see run_command).
  RegistryStartup(Registry& registry, std::string name, std::string program,
                  std::vector<std::string> args);

  // Writes the entry machine-wide, or for this user alone when the machine-wide hive is refused
  // to them. Where the startup-apps settings keep an approval key, the entry is marked approved
  // too, so that an entry the user had switched off there runs again.
  [[nodiscard]] std::expected<void, platform::Error> enable() override;
  // Removes the entry from both hives. Approval values stay: they are the settings' own record.
  // A refusal of the machine-wide hive fails only when an entry is there that stays: switching
  // off then says it did not, rather than leave the program starting at sign-in.
  [[nodiscard]] std::expected<void, platform::Error> disable() override;
  [[nodiscard]] std::expected<bool, platform::Error> is_enabled() override;

 private:
  [[nodiscard]] std::expected<void, RegistryError> write_entry(Hive hive);
  Registry& registry_;
  std::string name_;
  std::string command_;
};

}  // namespace morvane::platform::common

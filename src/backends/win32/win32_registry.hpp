// The registry interface of the shared sign-in rules, over the real Windows registry.
#pragma once

#include <windows.h>

#include "platform/common/registry.hpp"

namespace morvane::backends::win32 {

class Win32Registry final : public platform::common::Registry {
 public:
  // The two roots the hives stand for; a test may hand other keys in their place.
  explicit Win32Registry(HKEY machine = HKEY_LOCAL_MACHINE, HKEY user = HKEY_CURRENT_USER)
      : machine_(machine), user_(user) {}

  // Threads (all): any.
  std::expected<void, platform::common::RegistryError> create_key(platform::common::Hive hive,
                                                                  std::string_view key) override;
  std::expected<void, platform::common::RegistryError> open_key(platform::common::Hive hive,
                                                                std::string_view key) override;
  std::expected<platform::common::RegistryValue, platform::common::RegistryError> read_value(
      platform::common::Hive hive, std::string_view key, std::string_view name) override;
  std::expected<void, platform::common::RegistryError> write_value(
      platform::common::Hive hive, std::string_view key, std::string_view name,
      const platform::common::RegistryValue& value) override;
  std::expected<void, platform::common::RegistryError> delete_value(platform::common::Hive hive,
                                                                    std::string_view key,
                                                                    std::string_view name) override;

 private:
  [[nodiscard]] HKEY root(platform::common::Hive hive) const {
    return hive == platform::common::Hive::kMachine ? machine_ : user_;
  }
  HKEY machine_;
  HKEY user_;
};

}  // namespace morvane::backends::win32

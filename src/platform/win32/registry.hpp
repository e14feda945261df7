// The registry interface of the shared sign-in rules, over the real Windows registry.
#pragma once

#include <windows.h>

#include "platform/common/registry.hpp"

namespace morvane::win32 {

class Win32Registry final : public common::Registry {
 public:
  // The two roots the hives stand for; a test may hand other keys in their place.
  explicit Win32Registry(HKEY machine = HKEY_LOCAL_MACHINE, HKEY user = HKEY_CURRENT_USER)
      : machine_(machine), user_(user) {}

  // Threads (all): any.
  std::expected<void, common::RegistryError> create_key(common::Hive hive,
                                                        std::string_view key) override;
  std::expected<void, common::RegistryError> open_key(common::Hive hive,
                                                      std::string_view key) override;
  std::expected<common::RegistryValue, common::RegistryError> read_value(
      common::Hive hive, std::string_view key, std::string_view name) override;
  std::expected<void, common::RegistryError> write_value(
      common::Hive hive, std::string_view key, std::string_view name,
      const common::RegistryValue& value) override;
  std::expected<void, common::RegistryError> delete_value(common::Hive hive, std::string_view key,
                                                          std::string_view name) override;

 private:
  [[nodiscard]] HKEY root(common::Hive hive) const {
    return hive == common::Hive::kMachine ? machine_ : user_;
  }
  HKEY machine_;
  HKEY user_;
};

}  // namespace morvane::win32

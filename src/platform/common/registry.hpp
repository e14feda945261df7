// The little of the Windows registry that launch at sign-in needs: two hives, keys named by their
// path under the hive, and string or binary values. The Win32 backend carries it out over the
// real registry; tests use an in-memory one. Portable, so the rules over it build everywhere.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform::common {

enum class Hive {
  kMachine,  // every user of this computer (HKEY_LOCAL_MACHINE)
  kUser,     // the signed-in user (HKEY_CURRENT_USER)
};

enum class RegistryFailure {
  kAccessDenied,  // the system refused the operation to this user
  kKeyMissing,
  kValueMissing,
  kFailed,  // anything else
};

struct RegistryError {
  RegistryFailure failure = RegistryFailure::kFailed;
  std::string detail;
};

enum class ValueType {
  kString,  // REG_SZ; the bytes are UTF-8 here, whatever the registry keeps
  kBinary,  // REG_BINARY
};

struct RegistryValue {
  ValueType type = ValueType::kBinary;
  std::vector<std::uint8_t> bytes;
  bool operator==(const RegistryValue&) const = default;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Key paths use backslashes, as in "SOFTWARE\Microsoft\Windows\CurrentVersion\Run".
  // Threads (all): any; they touch the registry only.

  // Opens `key` for writing values into it, creating it (and its parents) when it is missing.
  [[nodiscard]] virtual std::expected<void, RegistryError> create_key(Hive hive,
                                                                      std::string_view key) = 0;
  // Opens an existing `key` for writing values into it; kKeyMissing when there is none.
  [[nodiscard]] virtual std::expected<void, RegistryError> open_key(Hive hive,
                                                                    std::string_view key) = 0;
  [[nodiscard]] virtual std::expected<RegistryValue, RegistryError> read_value(
      Hive hive, std::string_view key, std::string_view name) = 0;
  // The key must exist (kKeyMissing otherwise).
  [[nodiscard]] virtual std::expected<void, RegistryError> write_value(
      Hive hive, std::string_view key, std::string_view name, const RegistryValue& value) = 0;
  [[nodiscard]] virtual std::expected<void, RegistryError> delete_value(Hive hive,
                                                                        std::string_view key,
                                                                        std::string_view name) = 0;
};

}  // namespace morvane::platform::common

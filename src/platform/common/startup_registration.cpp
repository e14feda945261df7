#include "platform/common/startup_registration.hpp"

#include <algorithm>
#include <utility>

namespace morvane::platform::common {

using platform::Error;
using platform::ErrorKind;

namespace {

constexpr std::array kHivesInOrder{Hive::kMachine, Hive::kUser};
constexpr std::size_t kApprovalFlagBytes = 8;

bool is_missing(const RegistryError& error) {
  return error.failure == RegistryFailure::kKeyMissing ||
         error.failure == RegistryFailure::kValueMissing;
}

Error to_platform(const RegistryError& error) {
  const auto kind = error.failure == RegistryFailure::kAccessDenied ? ErrorKind::kAccessDenied
                    : is_missing(error)                             ? ErrorKind::kNotFound
                                                                    : ErrorKind::kFailed;
  return Error{error.detail, kind};
}

}  // namespace

std::string run_command(std::string_view program, std::span<const std::string> args) {
  std::string command;
  command.reserve(program.size() + 2);
  command.push_back('"');
  command.append(program);
  command.push_back('"');
  for (const auto& arg : args) {
    command.push_back(' ');
    command.append(arg);
  }
  return command;
}

bool approval_marks_disabled(std::span<const std::uint8_t> value) {
  if (value.size() < kApprovalFlagBytes) return false;
  // In a 12-byte value these are bytes 4 to 11. The leading 0x02 of kApprovedValue lies outside
  // them, so that value does not read as disabled.
  const auto flags = value.last(kApprovalFlagBytes);
  return std::ranges::any_of(flags, [](std::uint8_t byte) { return byte != 0; });
}

RegistryStartup::RegistryStartup(Registry& registry, std::string name, std::string program,
                                 std::vector<std::string> args)
    : registry_(registry), name_(std::move(name)), command_(run_command(program, args)) {}

std::expected<void, RegistryError> RegistryStartup::write_entry(Hive hive) {
  // The key comes first because write_value needs one that exists.
  if (auto created = registry_.create_key(hive, kRunKey); !created) return created;
  const RegistryValue command{ValueType::kString, {command_.begin(), command_.end()}};
  if (auto written = registry_.write_value(hive, kRunKey, name_, command); !written) return written;
  // The approval key belongs to the startup-apps settings; it is never made here.
  if (auto approval = registry_.open_key(hive, kStartupApprovedKey); !approval) {
    // Without an approval key there is nothing to mark, and the Run value written above is enough
    // for success.
    if (approval.error().failure == RegistryFailure::kKeyMissing) return {};
    return approval;
  }
  const RegistryValue approved{ValueType::kBinary, {kApprovedValue.begin(), kApprovedValue.end()}};
  return registry_.write_value(hive, kStartupApprovedKey, name_, approved);
}

std::expected<void, Error> RegistryStartup::enable() {
  auto written = write_entry(Hive::kMachine);
  // Any other failure is reported at once. After a fallback, the user hive's outcome replaces the
  // machine's, so the caller sees only the second error.
  if (!written && written.error().failure == RegistryFailure::kAccessDenied) {
    written = write_entry(Hive::kUser);
  }
  if (!written) return std::unexpected(to_platform(written.error()));
  return {};
}

std::expected<void, Error> RegistryStartup::disable() {
  // Both hives are tried whatever the first one answers, so a failure in one does not leave an
  // entry in the other that could have gone.
  std::expected<void, Error> result;
  for (const Hive hive : kHivesInOrder) {
    const auto deleted = registry_.delete_value(hive, kRunKey, name_);
    if (deleted || is_missing(deleted.error())) continue;
    // A user without administrative rights is refused the machine-wide key whether or not the
    // entry is there. Only an entry left behind is a failure: an elevated enable wrote it, and
    // the query, reading that hive first, would go on answering that the program starts.
    if (hive == Hive::kMachine && deleted.error().failure == RegistryFailure::kAccessDenied) {
      const auto left = registry_.read_value(hive, kRunKey, name_);
      if (!left && is_missing(left.error())) continue;
      if (result) {
        result = std::unexpected(left ? to_platform(deleted.error()) : to_platform(left.error()));
      }
      continue;
    }
    if (result) result = std::unexpected(to_platform(deleted.error()));
  }
  return result;
}

std::expected<bool, Error> RegistryStartup::is_enabled() {
  bool found = false;
  for (const Hive hive : kHivesInOrder) {
    const auto value = registry_.read_value(hive, kRunKey, name_);
    // Only the value's presence counts here; its command is not compared with command_.
    if (value) {
      found = true;
      break;
    }
    if (!is_missing(value.error())) return std::unexpected(to_platform(value.error()));
  }
  if (!found) return false;
  // A disabling mark in either hive answers false, whichever hive holds the entry; a missing
  // approval value is no objection.
  for (const Hive hive : kHivesInOrder) {
    const auto approval = registry_.read_value(hive, kStartupApprovedKey, name_);
    if (approval) {
      if (approval_marks_disabled(approval->bytes)) return false;
      continue;
    }
    if (!is_missing(approval.error())) return std::unexpected(to_platform(approval.error()));
  }
  return true;
}

}  // namespace morvane::platform::common

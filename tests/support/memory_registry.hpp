// A registry of two hives in memory, with refusals and failures to inject per hive and operation.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/common/registry.hpp"

namespace morvane::test_support {

// Values sit in a map keyed by hive and key name, so a key can exist without values and a missing
// key is told apart from a missing value. The overrides consult injected() first, while add_key,
// put, has_key and get go straight to the map, so a test can arrange and inspect a hive that
// refuses changes. Names match as exact strings, and adding a key adds no parent keys. No lock
// guards the maps.
class MemoryRegistry final : public platform::common::Registry {
 public:
  using Hive = platform::common::Hive;
  using Failure = platform::common::RegistryFailure;
  using Value = platform::common::RegistryValue;
  enum class Op { kCreate, kOpen, kRead, kWrite, kDelete };

  // What a user without administrative rights meets machine-wide: reading works, changing does
  // not.
  void deny_changes(Hive hive) {
    // Opening is refused along with the changes, but read_value needs no earlier open_key, so
    // reads still work.
    for (const Op op : {Op::kCreate, Op::kOpen, Op::kWrite, Op::kDelete}) {
      inject(hive, op, Failure::kAccessDenied);
    }
  }
  // One failure is held per hive and operation: a later call replaces it, and it applies to every
  // matching call from then on.
  void inject(Hive hive, Op op, Failure failure) { injected_[{hive, op}] = failure; }

  // Indexing alone inserts an empty key, and leaves the values of an existing one untouched.
  void add_key(Hive hive, std::string_view key) { keys_[{hive, std::string(key)}]; }
  void put(Hive hive, std::string_view key, std::string_view name, Value value) {
    // Creates the key when it is absent, which write_value refuses to do.
    keys_[{hive, std::string(key)}][std::string(name)] = std::move(value);
  }
  [[nodiscard]] bool has_key(Hive hive, std::string_view key) const {
    return keys_.contains({hive, std::string(key)});
  }
  [[nodiscard]] std::optional<Value> get(Hive hive, std::string_view key,
                                         std::string_view name) const {
    const auto found = keys_.find({hive, std::string(key)});
    if (found == keys_.end()) return std::nullopt;
    const auto value = found->second.find(std::string(name));
    if (value == found->second.end()) return std::nullopt;
    return value->second;
  }
  // Every value in the hive, one entry per key and name.
  [[nodiscard]] std::size_t value_count(Hive hive) const {
    std::size_t count = 0;
    for (const auto& [where, values] : keys_) {
      // A key without values adds nothing: one key with two values and one with none count as 2.
      if (where.first == hive) count += values.size();
    }
    return count;
  }

  std::expected<void, platform::common::RegistryError> create_key(Hive hive,
                                                                  std::string_view key) override {
    // The refusal comes before the map is touched, so a failed call changes nothing.
    if (auto refused = injected(hive, Op::kCreate)) return *refused;
    keys_[{hive, std::string(key)}];
    return {};
  }
  std::expected<void, platform::common::RegistryError> open_key(Hive hive,
                                                                std::string_view key) override {
    if (auto refused = injected(hive, Op::kOpen)) return *refused;
    if (!has_key(hive, key)) return missing(Failure::kKeyMissing);
    return {};
  }
  std::expected<Value, platform::common::RegistryError> read_value(Hive hive, std::string_view key,
                                                                   std::string_view name) override {
    if (auto refused = injected(hive, Op::kRead)) return *refused;
    if (!has_key(hive, key)) return missing(Failure::kKeyMissing);
    // The key is known to exist by now, so an empty result can only mean that the value is
    // missing.
    if (auto value = get(hive, key, name)) return *value;
    return missing(Failure::kValueMissing);
  }
  std::expected<void, platform::common::RegistryError> write_value(Hive hive, std::string_view key,
                                                                   std::string_view name,
                                                                   const Value& value) override {
    if (auto refused = injected(hive, Op::kWrite)) return *refused;
    // Without this check put() would create the key and hide a caller's forgotten create_key.
    if (!has_key(hive, key)) return missing(Failure::kKeyMissing);
    put(hive, key, name, value);
    return {};
  }
  std::expected<void, platform::common::RegistryError> delete_value(
      Hive hive, std::string_view key, std::string_view name) override {
    if (auto refused = injected(hive, Op::kDelete)) return *refused;
    const auto found = keys_.find({hive, std::string(key)});
    if (found == keys_.end()) return missing(Failure::kKeyMissing);
    // The key stays even when its last value goes.
    if (found->second.erase(std::string(name)) == 0) return missing(Failure::kValueMissing);
    return {};
  }

 private:
  static std::unexpected<platform::common::RegistryError> missing(Failure failure) {
    return std::unexpected(platform::common::RegistryError{failure, "missing"});
  }
  // Empty means carry on. The error is wrapped as std::unexpected so that one helper serves
  // overrides with different result types.
  std::optional<std::unexpected<platform::common::RegistryError>> injected(Hive hive, Op op) const {
    const auto found = injected_.find({hive, op});
    if (found == injected_.end()) return std::nullopt;
    return std::unexpected(platform::common::RegistryError{found->second, "injected"});
  }

  std::map<std::pair<Hive, std::string>, std::map<std::string, Value>> keys_;
  std::map<std::pair<Hive, Op>, Failure> injected_;
};

}  // namespace morvane::test_support

/*
 * Reads and writes registry values for the shared rules, whose text is UTF-8 while the system
 * stores UTF-16. Each operation opens or creates its key by path under the root chosen for the
 * hive, asks for only the one access right it uses, and closes the key before returning, so no
 * handle is kept between calls. A status other than success goes through failure(), which sorts it
 * into denied, missing or failed.
 */
#include "backends/win32/win32_registry.hpp"

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "backends/win32/win32_text.hpp"

namespace morvane::backends::win32 {

using platform::common::Hive;
using platform::common::RegistryError;
using platform::common::RegistryFailure;
using platform::common::RegistryValue;
using platform::common::ValueType;

namespace {

struct KeyClose {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyClose>;

// `missing` is what "not found" means where the call was made: the key, or the value in it.
std::unexpected<RegistryError> failure(LSTATUS status, RegistryFailure missing,
                                       std::string_view what) {
  // Registry functions return their status instead of setting the last error, so the code comes
  // from the argument. ERROR_FILE_NOT_FOUND after opening a key becomes kKeyMissing, and the same
  // code after querying a value becomes kValueMissing.
  const auto code = static_cast<DWORD>(status);
  const auto kind = code == ERROR_ACCESS_DENIED    ? RegistryFailure::kAccessDenied
                    : code == ERROR_FILE_NOT_FOUND ? missing
                                                   : RegistryFailure::kFailed;
  return std::unexpected(RegistryError{kind, system_error(what, code).message});
}

// The result owns the handle, so every way out of a caller closes the key.
std::expected<KeyPtr, RegistryError> open(HKEY root, std::string_view key, REGSAM access) {
  HKEY opened = nullptr;
  const LSTATUS status = RegOpenKeyExW(root, widen(key).c_str(), 0, access, &opened);
  if (status != ERROR_SUCCESS) return failure(status, RegistryFailure::kKeyMissing, "open key");
  return KeyPtr(opened);
}

}  // namespace

std::expected<void, RegistryError> Win32Registry::create_key(Hive hive, std::string_view key) {
  HKEY created = nullptr;
  // An existing key is opened with its values untouched, so creating it twice succeeds. Missing
  // parents in the path are made as well.
  const LSTATUS status =
      RegCreateKeyExW(root(hive), widen(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &created, nullptr);
  if (status != ERROR_SUCCESS) return failure(status, RegistryFailure::kKeyMissing, "create key");
  RegCloseKey(created);
  return {};
}

std::expected<void, RegistryError> Win32Registry::open_key(Hive hive, std::string_view key) {
  // A probe that keeps nothing: asking for KEY_SET_VALUE makes success mean that the key exists
  // and that this process may write values in it. The handle closes as the if statement ends.
  if (auto opened = open(root(hive), key, KEY_SET_VALUE); !opened) {
    return std::unexpected(opened.error());
  }
  return {};
}

std::expected<RegistryValue, RegistryError> Win32Registry::read_value(Hive hive,
                                                                      std::string_view key,
                                                                      std::string_view name) {
  auto opened = open(root(hive), key, KEY_QUERY_VALUE);
  if (!opened) return std::unexpected(opened.error());
  const std::wstring wide_name = widen(name);
  // The value may grow between asking its size and reading it; ask again then.
  for (;;) {
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status =
        RegQueryValueExW(opened->get(), wide_name.c_str(), nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) {
      return failure(status, RegistryFailure::kValueMissing, "read value");
    }
    std::vector<std::uint8_t> bytes(size);
    status =
        RegQueryValueExW(opened->get(), wide_name.c_str(), nullptr, &type, bytes.data(), &size);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) {
      return failure(status, RegistryFailure::kValueMissing, "read value");
    }
    // The second call sets size to the bytes it really wrote, which are fewer than the buffer
    // holds if the value shrank in between.
    bytes.resize(size);
    // Other types, REG_DWORD and REG_MULTI_SZ among them, go back as raw bytes. REG_EXPAND_SZ text
    // keeps its %NAME% parts, as this query does not expand them.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return RegistryValue{ValueType::kBinary, bytes};
    // Stored as UTF-16, usually with its terminating null, which is not part of the text.
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    // Only whole units are copied: six bytes holding "ab" and its null make three units, which the
    // loop below trims to two. An odd last byte is left out by the division.
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    const std::string utf8 = narrow(text);
    return RegistryValue{ValueType::kString, {utf8.begin(), utf8.end()}};
  }
}

std::expected<void, RegistryError> Win32Registry::write_value(Hive hive, std::string_view key,
                                                              std::string_view name,
                                                              const RegistryValue& value) {
  auto opened = open(root(hive), key, KEY_SET_VALUE);
  if (!opened) return std::unexpected(opened.error());
  LSTATUS status = ERROR_SUCCESS;
  if (value.type == ValueType::kString) {
    const std::wstring text =
        widen({reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size()});
    // The size is in bytes and counts the terminating null: "ab" takes (2 + 1) * 2 = 6, and an
    // empty text still takes 2.
    const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    status = RegSetValueExW(opened->get(), widen(name).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(text.c_str()), size);
  } else {
    status = RegSetValueExW(opened->get(), widen(name).c_str(), 0, REG_BINARY, value.bytes.data(),
                            static_cast<DWORD>(value.bytes.size()));
  }
  if (status != ERROR_SUCCESS) return failure(status, RegistryFailure::kKeyMissing, "write value");
  return {};
}

std::expected<void, RegistryError> Win32Registry::delete_value(Hive hive, std::string_view key,
                                                               std::string_view name) {
  auto opened = open(root(hive), key, KEY_SET_VALUE);
  if (!opened) return std::unexpected(opened.error());
  const LSTATUS status = RegDeleteValueW(opened->get(), widen(name).c_str());
  if (status != ERROR_SUCCESS) {
    // Deleting a value that is not there is an error, told apart from a missing key, which open()
    // has already reported.
    return failure(status, RegistryFailure::kValueMissing, "delete value");
  }
  return {};
}

}  // namespace morvane::backends::win32

// International host names on Windows come from the system's icu.dll (Windows 10 1903 and later).
// Where there is none, as under Wine, a host that needs mapping fails to parse instead of passing
// unmapped, and every other host parses as before.
#include <gtest/gtest.h>
#include <windows.h>

#include "base/url/url.hpp"

namespace morvane::base::url {
namespace {

bool system_has_icu() {
  const HMODULE icu = ::LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (icu == nullptr) return false;
  ::FreeLibrary(icu);
  return true;
}

TEST(UrlWithoutIcu, HostsNeedingMappingFailClosedAndOthersParse) {
  if (system_has_icu()) GTEST_SKIP() << "this system has icu.dll; url_test covers mapping";
  for (const char* input : {"https://bücher.example/", "https://xn--bcher-kva.example/",
                            "https://ＥＸＡＭＰＬＥ.com/", "https://b%C3%BCcher.example/"}) {
    SCOPED_TRACE(input);
    EXPECT_FALSE(parse(input));
  }
  struct Row {
    const char* input;
    const char* href;
  };
  for (const auto& [input, href] : {
           Row{"https://WORKSPACE.Morvane.test/a?b#c", "https://workspace.morvane.test/a?b#c"},
           Row{"https://127.1/", "https://127.0.0.1/"},
           Row{"https://[::1]:8443/", "https://[::1]:8443/"},
           Row{"morvane://app/index.html", "morvane://app/index.html"},
       }) {
    SCOPED_TRACE(input);
    const auto parsed = parse(input);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->href(), href);
  }
}

}  // namespace
}  // namespace morvane::base::url

// Fuzzes the URL parser: whatever it accepts must read back as itself, because the program stores
// URLs as hrefs and compares origins parsed from them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/url/url.hpp"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& first, const std::string& second) {
  std::fprintf(stderr, "url_fuzz: %s\n  first:  %s\n  second: %s\n", what, first.c_str(),
               second.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto url = morvane::base::url::parse(input);
  if (!url) return 0;
  const std::string href = url->href();
  const std::string origin = url->origin();
  const auto again = morvane::base::url::parse(href);
  if (!again) Fail("href of an accepted URL is refused", href, "");
  if (again->href() != href) Fail("href changes when parsed again", href, again->href());
  if (again->origin() != origin) Fail("origin changes when parsed again", origin, again->origin());
  if (again->query != url->query || again->fragment != url->fragment) {
    Fail("query or fragment presence changes when parsed again", href, again->href());
  }
  return 0;
}

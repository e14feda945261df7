// Fuzzes the reading of a signature's trusted comment against the URL and version offered: it must
// never crash, and a comment naming a file must match only the URL whose file name it names.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updates/installer_platform.hpp"
#include "updates/signed_name.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The input is the trusted comment, then (after the first NUL) the URL, then the version.
  const std::size_t first = input.find('\0');
  const std::string_view comment = input.substr(0, first);
  std::string_view rest = first == std::string_view::npos ? "" : input.substr(first + 1);
  const std::size_t second = rest.find('\0');
  const std::string_view url = rest.substr(0, second);
  const std::string_view version =
      second == std::string_view::npos ? "1.2.3" : rest.substr(second + 1);
  const auto suffix = morvane::updates::kThisBuildInstallers.suffix;
  (void)morvane::updates::signed_name_matches(comment, url, version, suffix);
  // A comment naming another file never matches the pilot URL of this one.
  const std::string pilot = "https://workspace.morvane.test/desktop-updates/pilot/m_1.2.3";
  const std::string named = "file:other" + std::string(suffix);
  if (morvane::updates::signed_name_matches(std::string(comment) + "\t" + named,
                                            pilot + std::string(suffix), "1.2.3", suffix)) {
    std::abort();
  }
  return 0;
}

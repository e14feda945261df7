// Fuzzes the file name a download is offered under, made of what a server or page suggests. Any
// suggestion must come out as a bare name the user's folders take as it is: well-formed UTF-8;
// no separator, control character or character Windows refuses; never empty, hidden or longer
// than kMaxDownloadNameBytes; no trailing dot or space, no device name; and a name already clean
// stays the same.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "workspace/downloads.hpp"

namespace {

constexpr std::string_view kRefused = "/\\<>:\"|?*";
constexpr std::array<std::string_view, 22> kDevices = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

void require(bool holds) {
  if (!holds) std::abort();
}

// Whether the well-formed sequence at `at` of `text` is a control character of Unicode's (C0,
// DEL or C1: U+0080..U+009F, written C2 80..C2 9F).
bool is_control(std::string_view text, std::size_t at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead < 0x20 || lead == 0x7F;
  return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

bool is_device(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::ranges::transform(stem, stem.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::ranges::find(kDevices, stem) != kDevices.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view suggested(reinterpret_cast<const char*>(data), size);
  const std::string name = morvane::workspace::download_file_name(suggested);

  require(!name.empty());
  require(name.size() <= morvane::workspace::kMaxDownloadNameBytes);
  require(name.front() != '.');
  require(name.back() != '.' && name.back() != ' ');
  for (std::size_t at = 0; at < name.size();) {
    const auto sequence = morvane::base::utf8_sequence_at(name, at);
    require(sequence.well_formed);
    require(!is_control(name, at, sequence.length));
    require(sequence.length > 1 || kRefused.find(name[at]) == std::string_view::npos);
    at += sequence.length;
  }
  require(!is_device(name));
  require(morvane::workspace::download_file_name(name) == name);
  return 0;
}

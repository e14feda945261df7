/*
 * Judges a page's download request and turns the suggested name into a bare file name. The
 * requesting document is checked first, then the target URL, and only a request that passes both
 * reaches the naming step. Naming drops the path, replaces unwanted characters, trims, shortens
 * and last steers clear of device names. No state is kept between calls.
 */
#include "workspace/downloads.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/url/url.hpp"
#include "base/utf8.hpp"
#include "workspace/navigation.hpp"

namespace morvane::workspace {
namespace {

constexpr std::string_view kRefusedCharacters = "<>:\"|?*";
// Names Windows takes for devices, whatever follows their first dot.
constexpr std::array<std::string_view, 22> kDeviceNames = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

// Works on a lowered copy, so "CON .txt" is compared as "con" and matches while the caller's name
// keeps its case.
bool is_device_name(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::ranges::transform(stem, stem.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::ranges::find(kDeviceNames, stem) != kDeviceNames.end();
}

// Cuts at most `limit` bytes without splitting a character (the text is well-formed by now).
std::string_view cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte dropped; while it continues a character, the cut moves back. With
  // a limit of 255 and a three-byte character starting at 254, end becomes 254.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(". ");
  if (first == std::string_view::npos) return {};
  text.remove_prefix(first);
  const auto last = text.find_last_not_of(". ");
  return std::string(text.substr(0, last + 1));
}

}  // namespace

std::string download_file_name(std::string_view suggested) {
  // kRefusedCharacters holds neither separator, so the loop below relies on this step to remove
  // both.
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string clean;
  clean.reserve(suggested.size());
  for (std::size_t at = 0; at < suggested.size();) {
    const auto sequence = base::utf8_sequence_at(suggested, at);
    const auto c = static_cast<unsigned char>(suggested[at]);
    if (!sequence.well_formed || c < 0x20 || c == 0x7F ||
        kRefusedCharacters.find(static_cast<char>(c)) != std::string_view::npos) {
      clean += '_';
    } else {
      clean.append(suggested.substr(at, sequence.length));
    }
    at += sequence.length;
  }
  // Trimmed both before and after the cut: a cut may leave a trailing dot or space.
  std::string name = trimmed(cut(trimmed(clean), kMaxDownloadNameBytes));
  if (name.empty()) return std::string(kFallbackDownloadName);
  // The prefix adds a byte, so a name already at the limit has to be cut again.
  if (is_device_name(name)) name = std::string(cut("_" + name, kMaxDownloadNameBytes));
  return name;
}

platform::DownloadVerdict workspace_download(const platform::DownloadRequest& request,
                                             std::string_view workspace_origin) {
  if (!request.top_level_document) return {};
  const auto document = base::url::parse(request.document_url);
  if (!document || document->origin() != workspace_origin || !document->username.empty() ||
      !document->password.empty()) {
    return {};
  }
  // The target's origin is not compared: a workspace page may fetch a file from another host.
  const auto target = base::url::parse(request.url);
  if (!target || is_clear_text(*target)) return {};
  return {true, download_file_name(request.suggested_name)};
}

}  // namespace morvane::workspace

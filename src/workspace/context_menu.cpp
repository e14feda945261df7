#include "workspace/context_menu.hpp"

namespace morvane::workspace {

using platform::MenuEntry;

bool keeps_menu_entry(MenuEntry entry) {
  switch (entry) {
    case MenuEntry::kCut:
    case MenuEntry::kCopy:
    case MenuEntry::kPaste:
    case MenuEntry::kDelete:
    case MenuEntry::kSelectAll:
    case MenuEntry::kUndo:
    case MenuEntry::kRedo:
    case MenuEntry::kSpellingGuess:
    case MenuEntry::kNoGuessesFound:
    case MenuEntry::kIgnoreSpelling:
    case MenuEntry::kLearnSpelling:
    case MenuEntry::kCopyLinkAddress:
    case MenuEntry::kCopyLinkText:
    case MenuEntry::kCopyImage:
    case MenuEntry::kBack:
    case MenuEntry::kForward:
    case MenuEntry::kReload:
    case MenuEntry::kStop:
    case MenuEntry::kInputMethods:
    case MenuEntry::kUnicodeControl:
      return true;
    // A link opened in this window goes through the navigation rule as a click would, but a
    // second way to follow a link is only a way to the refused ones.
    case MenuEntry::kOpenLink:
    case MenuEntry::kOpenLinkInNewWindow:
    case MenuEntry::kOpenImageInNewWindow:
    case MenuEntry::kDownloadLink:
    case MenuEntry::kDownloadImage:
    case MenuEntry::kCopyImageAddress:
    case MenuEntry::kSavePage:
    case MenuEntry::kPrintPage:
    case MenuEntry::kInspectElement:
    case MenuEntry::kViewSource:
    case MenuEntry::kMedia:
    case MenuEntry::kFontAndText:
    case MenuEntry::kSeparator:
    case MenuEntry::kOther:
      return false;
  }
  return false;
}

std::vector<bool> kept_menu_entries(std::span<const MenuEntry> entries) {
  std::vector<bool> kept(entries.size(), false);
  bool kept_since_separator = false;
  std::size_t pending_separator = entries.size();  // none
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == MenuEntry::kSeparator) {
      // Held back until an entry after it is kept, and only if one before it was.
      if (kept_since_separator) pending_separator = i;
      kept_since_separator = false;
      continue;
    }
    if (!keeps_menu_entry(entries[i])) continue;
    if (pending_separator != entries.size()) {
      kept[pending_separator] = true;
      pending_separator = entries.size();
    }
    kept[i] = true;
    kept_since_separator = true;
  }
  return kept;
}

}  // namespace morvane::workspace

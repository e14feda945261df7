/*
 * Translates virtual keys, WebView2 error statuses and context-menu item names into the platform
 * enums that the window's rules decide on. The functions keep no state between calls, and a value
 * they don't list becomes kOther rather than an error, so the rules get an answer for every input.
 * For a key press, held_modifiers() is read first and its result passed to chord_of_virtual_key();
 * the other two translations stand alone.
 */
#include "backends/win32/web_shell_events.hpp"

#include <utility>

namespace morvane::backends::win32 {

using platform::InputKey;
using platform::LoadFailureKind;
using platform::MenuEntry;

Modifiers held_modifiers() {
  // The high bit of GetKeyState says the key is down; the low bit is only its toggle state, so
  // testing the whole value for non-zero would report a released key as held.
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  // The order must match the fields of Modifiers: ctrl, alt, shift, win. VK_MENU is Alt. Windows
  // has no side-neutral code for the Windows key, so both are asked.
  return {down(VK_CONTROL), down(VK_MENU), down(VK_SHIFT), down(VK_LWIN) || down(VK_RWIN)};
}

// An unlisted key still carries its modifiers, with kOther as the key.
platform::KeyChord chord_of_virtual_key(UINT virtual_key, Modifiers held) {
  InputKey key = InputKey::kOther;
  switch (virtual_key) {
    case VK_F5:
      key = InputKey::kF5;
      break;
    // Virtual-key codes of letters are the capitals' whether or not Shift is held, so one case
    // covers both.
    case 'R':
      key = InputKey::kR;
      break;
    case 'F':
      key = InputKey::kF;
      break;
    case 'P':
      key = InputKey::kP;
      break;
    case 'K':
      key = InputKey::kK;
      break;
    case VK_LEFT:
      key = InputKey::kLeft;
      break;
    case VK_RIGHT:
      key = InputKey::kRight;
      break;
    case VK_OEM_PLUS:
    case VK_ADD:
      key = InputKey::kPlus;
      break;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
      key = InputKey::kMinus;
      break;
    case '0':
    case VK_NUMPAD0:
      key = InputKey::kZero;
      break;
    case VK_BROWSER_BACK:
      key = InputKey::kBrowserBack;
      break;
    case VK_BROWSER_FORWARD:
      key = InputKey::kBrowserForward;
      break;
    case VK_BROWSER_REFRESH:
      key = InputKey::kBrowserRefresh;
      break;
    default:
      break;
  }
  // Plus and minus need Shift on some layouts; the key itself says which it is.
  const bool shift = held.shift && key != InputKey::kPlus && key != InputKey::kMinus;
  // Ctrl+Shift+VK_OEM_PLUS thus gives kPlus with ctrl set and shift clear, the same chord as
  // Ctrl+VK_ADD, while Ctrl+Shift+R keeps its shift.
  return {key, held.ctrl, held.alt, shift, held.win};
}

LoadFailureKind failure_kind_of(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED:
      return LoadFailureKind::kCancelled;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
      return LoadFailureKind::kCertificate;
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
      return LoadFailureKind::kNoNetwork;
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
      return LoadFailureKind::kHostNotFound;
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
      return LoadFailureKind::kRefused;
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
      return LoadFailureKind::kTimedOut;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
      return LoadFailureKind::kConnectionLost;
    // Also takes the unknown status that on_navigation_completed() starts from, should reading the
    // real one fail.
    default:
      return LoadFailureKind::kOther;
  }
}

MenuEntry menu_entry_of(std::wstring_view name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind) {
  // Decided by kind before the name is looked at, so a separator needs no name.
  if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) return MenuEntry::kSeparator;
  // Several names may share one entry, so the mapping can't be reversed.
  static constexpr std::pair<std::wstring_view, MenuEntry> kNames[] = {
      {L"back", MenuEntry::kBack},
      {L"forward", MenuEntry::kForward},
      {L"reload", MenuEntry::kReload},
      {L"saveAs", MenuEntry::kSavePage},
      {L"print", MenuEntry::kPrintPage},
      {L"createQrCode", MenuEntry::kSavePage},
      {L"inspectElement", MenuEntry::kInspectElement},
      {L"emoji", MenuEntry::kUnicodeControl},
      {L"undo", MenuEntry::kUndo},
      {L"redo", MenuEntry::kRedo},
      {L"cut", MenuEntry::kCut},
      {L"copy", MenuEntry::kCopy},
      {L"paste", MenuEntry::kPaste},
      {L"pasteAndMatchStyle", MenuEntry::kPaste},
      {L"selectAll", MenuEntry::kSelectAll},
      {L"openLinkInNewWindow", MenuEntry::kOpenLinkInNewWindow},
      {L"copyLinkLocation", MenuEntry::kCopyLinkAddress},
      {L"saveLinkAs", MenuEntry::kDownloadLink},
      {L"copyImage", MenuEntry::kCopyImage},
      {L"copyImageLocation", MenuEntry::kCopyImageAddress},
      {L"saveImageAs", MenuEntry::kDownloadImage},
      {L"openImageInNewWindow", MenuEntry::kOpenImageInNewWindow},
      {L"saveMediaAs", MenuEntry::kDownloadLink},
      {L"openMediaInNewWindow", MenuEntry::kOpenLinkInNewWindow},
      {L"copyLinkToHighlight", MenuEntry::kOther},
      {L"spellCheck", MenuEntry::kSpellingGuess},
  };
  // The match is exact and case-sensitive: "saveAs" is found, "SaveAs" is not.
  for (const auto& [known, entry] : kNames) {
    if (name == known) return entry;
  }
  // keep_by_window_rule() passes an empty name when it could not read one, which ends here too.
  return MenuEntry::kOther;
}

}  // namespace morvane::backends::win32

// What a window hosting a web view offers beyond the page: browser keys, a context menu, the
// program's own page when a load fails. Each backend translates its toolkit's events into these
// toolkit-neutral forms, asks the window's spec (platform/window.hpp) and carries out the answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane::platform {

// A key or pointer input a browser's app window answers; everything else is kOther.
enum class InputKey : std::uint8_t {
  kOther,
  kF5,
  kR,
  kF,
  kP,
  kK,
  kLeft,
  kRight,
  kPlus,            // the main row's = / + key and the keypad's +
  kMinus,           // the main row's - key and the keypad's -
  kZero,            // the main row's 0 and the keypad's 0
  kBrowserBack,     // a keyboard's own back key
  kBrowserForward,  // a keyboard's own forward key
  kBrowserRefresh,  // a keyboard's own reload key
  kMouseBack,       // the mouse's back button (X11 button 8, XBUTTON1)
  kMouseForward,    // the mouse's forward button (X11 button 9, XBUTTON2)
  kWheelUp,         // the wheel turned away from the user
  kWheelDown,
};

// One input with the modifiers held at the time. Shift is not kept for printable keys whose
// shifted form is another key (Ctrl+Shift+= is Ctrl+Plus), which the backend folds into `key`.
struct KeyChord {
  InputKey key = InputKey::kOther;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool meta = false;  // the Windows / Super key

  friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

enum class BrowserAction : std::uint8_t {
  kNone,
  kReload,
  kBack,
  kForward,
  kZoomIn,
  kZoomOut,
  kZoomReset,
  kFind,
  kPrint,
};

// One entry of the web view's own context menu, as far as the program tells entries apart.
enum class MenuEntry : std::uint8_t {
  kOther,  // anything the program does not know: never kept
  kSeparator,
  kCut,
  kCopy,
  kPaste,
  kDelete,
  kSelectAll,
  kUndo,
  kRedo,
  kSpellingGuess,   // one suggested spelling
  kNoGuessesFound,  // the placeholder where there are none
  kIgnoreSpelling,
  kLearnSpelling,
  kCopyLinkAddress,
  kCopyLinkText,
  kCopyImage,
  kCopyImageAddress,
  kBack,
  kForward,
  kReload,
  kStop,
  kOpenLink,  // in this window
  kOpenLinkInNewWindow,
  kDownloadLink,
  kOpenImageInNewWindow,
  kDownloadImage,
  kSavePage,
  kPrintPage,
  kInspectElement,
  kViewSource,
  kInputMethods,    // the input-method submenu of a text field
  kUnicodeControl,  // the insert-Unicode-control-character submenu
  kMedia,           // play, pause, mute, full screen, ... of a media element
  kFontAndText,     // bold, italic, font, text direction, ...
};

// Why a top-level load failed, as far as the web view tells.
enum class LoadFailureKind : std::uint8_t {
  kCancelled,       // stopped by the program, the user or the page; not a failure to show
  kNoNetwork,       // the system has no network or no route to the host
  kHostNotFound,    // the host name did not resolve
  kRefused,         // the connection was refused or reset
  kTimedOut,        // the server did not answer in time
  kConnectionLost,  // the connection ended before an answer
  kCertificate,     // the server's certificate was not trusted
  kOther,           // any other failure of the load itself
};

struct LoadFailure {
  std::string_view url;  // the URL whose load failed
  LoadFailureKind kind = LoadFailureKind::kOther;
};

}  // namespace morvane::platform

/*
 * Turns GDK input events, WebKit menu items and GLib load errors into the core's enums, and sets
 * up cookies and spelling on a web context. The translators hold no state of their own: each
 * result depends on its arguments alone, and the one running value, the smooth scroll sum, belongs
 * to the caller. Key, button and wheel events share one helper that reads the modifier bits, while
 * arrow keys reported by the page arrive with their modifiers already split into flags. The two
 * context functions report no failure to their caller.
 */
#include "backends/gtk/web_shell.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/spelling.hpp"

namespace morvane::backends::gtk {

using platform::InputKey;
using platform::KeyChord;
using platform::LoadFailureKind;
using platform::MenuEntry;

namespace {

// Joined to the data folder in keep_cookies. Another name here would start an empty store and
// leave the existing sign-ins behind in the old file.
constexpr std::string_view kCookieStore = "cookies.sqlite";

// The braces follow KeyChord's field order: key, Ctrl, Alt, Shift, Super. Control and Shift held
// give {key, true, false, true, false}. Other state bits, such as Caps Lock or a held mouse
// button, are ignored, so they cannot stop a chord from matching.
KeyChord with_modifiers(InputKey key, guint state) {
  return {key, (state & GDK_CONTROL_MASK) != 0, (state & GDK_MOD1_MASK) != 0,
          (state & GDK_SHIFT_MASK) != 0, (state & GDK_SUPER_MASK) != 0};
}

InputKey key_of(guint keyval) {
  // With Shift or Caps Lock on, GDK reports R rather than r; lowering the value lets one case
  // serve both. Shift is not lost by this, since with_modifiers reads it from the event state.
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_F5:
      return InputKey::kF5;
    case GDK_KEY_r:
      return InputKey::kR;
    case GDK_KEY_f:
      return InputKey::kF;
    case GDK_KEY_p:
      return InputKey::kP;
    case GDK_KEY_k:
      return InputKey::kK;
    // The keypad sends its own key values, so each needs a case beside the main key's.
    // WebWindow::on_window_key recognises arrows by these two results and leaves them to the
    // page's report, so an arrow mapped to kOther would slip past that check.
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return InputKey::kLeft;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return InputKey::kRight;
    // On a US layout plus and equal are one key with and without Shift, as are underscore and
    // minus below, so both spellings give the same result.
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return InputKey::kPlus;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      return InputKey::kMinus;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      return InputKey::kZero;
    case GDK_KEY_Back:
      return InputKey::kBrowserBack;
    case GDK_KEY_Forward:
      return InputKey::kBrowserForward;
    case GDK_KEY_Refresh:
    case GDK_KEY_Reload:
      return InputKey::kBrowserRefresh;
    default:
      return InputKey::kOther;
  }
}

}  // namespace

// Example: Ctrl+Shift+= on a US layout arrives as GDK_KEY_plus with Shift set and leaves as kPlus
// with Ctrl alone, the same chord as Ctrl with the keypad's plus. For every other key Shift stays
// as the event had it.
KeyChord chord_of_key(const GdkEventKey& event) {
  KeyChord chord = with_modifiers(key_of(event.keyval), event.state);
  // Plus and its kin need Shift on many layouts; the key itself says which it is.
  if (chord.key == InputKey::kPlus || chord.key == InputKey::kMinus) chord.shift = false;
  return chord;
}

KeyChord chord_of_page_arrow(const char* key, bool ctrl, bool alt, bool shift, bool meta) {
  // A string_view must not be built from a null pointer, hence the test first.
  const std::string_view name = key != nullptr ? key : "";
  const InputKey arrow = name == "ArrowLeft"    ? InputKey::kLeft
                         : name == "ArrowRight" ? InputKey::kRight
                                                : InputKey::kOther;
  return {arrow, ctrl, alt, shift, meta};
}

// The event's type is not looked at here. GDK sends extra events for double and triple clicks, and
// on_button drops those before calling, so that one press gives one chord.
std::optional<KeyChord> chord_of_button(const GdkEventButton& event) {
  if (event.button == 8) return with_modifiers(InputKey::kMouseBack, event.state);
  if (event.button == 9) return with_modifiers(InputKey::kMouseForward, event.state);
  return std::nullopt;
}

// The caller keeps `smooth_sum` between events, and on_scroll sets it to zero whenever the wheel
// turns without Ctrl. Only the vertical delta counts. Deltas of 0.4, 0.4 and 0.4 give nullopt,
// nullopt and then kWheelDown at 1.2; opposite movements cancel out before a step is reached.
std::optional<KeyChord> chord_of_scroll(const GdkEventScroll& event, double& smooth_sum) {
  switch (event.direction) {
    case GDK_SCROLL_UP:
      return with_modifiers(InputKey::kWheelUp, event.state);
    case GDK_SCROLL_DOWN:
      return with_modifiers(InputKey::kWheelDown, event.state);
    case GDK_SCROLL_SMOOTH: {
      // A wheel's step comes as a delta of 1; a touchpad's many small ones add up to it.
      smooth_sum += event.delta_y;
      if (std::abs(smooth_sum) < 1.0) return std::nullopt;
      // Negative deltas point up. The sign has to be read before the sum is cleared on the next
      // line.
      const bool up = smooth_sum < 0;
      // The remainder is dropped, not carried over: 1.2 leaves 0, and a single delta of 3 still
      // makes one step.
      smooth_sum = 0;
      return with_modifiers(up ? InputKey::kWheelUp : InputKey::kWheelDown, event.state);
    }
    default:
      return std::nullopt;
  }
}

MenuEntry menu_entry_of(WebKitContextMenuItem* item) {
  // Asked first because a separator has no stock action and would otherwise end as kOther.
  // on_context_menu relies on kSeparator to notice that only separators are left and then shows no
  // menu.
  if (webkit_context_menu_item_is_separator(item)) return MenuEntry::kSeparator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return MenuEntry::kOpenLink;
    // Several WebKit actions may share one entry. Nothing is lost by that: the entry only serves
    // the core's decision, and on_context_menu removes the original item by its position in the
    // list.
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      return MenuEntry::kOpenLinkInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return MenuEntry::kDownloadLink;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return MenuEntry::kCopyLinkAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      return MenuEntry::kOpenImageInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      return MenuEntry::kDownloadImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      return MenuEntry::kCopyImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
      return MenuEntry::kCopyImageAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return MenuEntry::kBack;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return MenuEntry::kForward;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return MenuEntry::kStop;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return MenuEntry::kReload;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return MenuEntry::kCopy;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return MenuEntry::kCut;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return MenuEntry::kPaste;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return MenuEntry::kDelete;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return MenuEntry::kSelectAll;
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
      return MenuEntry::kInputMethods;
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return MenuEntry::kUnicodeControl;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      return MenuEntry::kSpellingGuess;
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      return MenuEntry::kNoGuessesFound;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      return MenuEntry::kIgnoreSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return MenuEntry::kLearnSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return MenuEntry::kInspectElement;
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return MenuEntry::kFontAndText;
    // Opening or downloading media is judged like opening or downloading a link, so the core's
    // rule for links covers these too; only the copy and playback actions count as kMedia.
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return MenuEntry::kOpenLinkInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return MenuEntry::kDownloadLink;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
    case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
      return MenuEntry::kMedia;
    // Items that are not stock actions land here too, as does any action added to WebKit without a
    // case above, so the core still gets to judge them.
    default:
      return MenuEntry::kOther;
  }
}

// The order of the tests decides the answer: cancellations first, then failures that prove the
// host was reached, then the network monitor, and only then the finer causes. An error code has
// meaning only within its domain, so the domain is compared before the code.
LoadFailureKind failure_kind_of(const GError* error, bool network_available) {
  if (error == nullptr)
    return network_available ? LoadFailureKind::kOther : LoadFailureKind::kNoNetwork;
  if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) {
    return LoadFailureKind::kCancelled;
  }
  // A refused response, a plug-in, a download, a media load: the program or the page stopped
  // the load, the workspace was reached.
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
      error->domain == WEBKIT_DOWNLOAD_ERROR) {
    return LoadFailureKind::kCancelled;
  }
  // A host that refused the connection or whose certificate failed was reached, whatever the
  // network monitor says of the routes; everything else, without a network, is the network's.
  if (error->domain == G_TLS_ERROR) return LoadFailureKind::kCertificate;
  if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CONNECTION_REFUSED) {
    return LoadFailureKind::kRefused;
  }
  // From here on the monitor outranks the error: a G_RESOLVER_ERROR gives kNoNetwork while offline
  // and kHostNotFound while online.
  if (!network_available) return LoadFailureKind::kNoNetwork;
  if (error->domain == G_RESOLVER_ERROR) return LoadFailureKind::kHostNotFound;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadFailureKind::kRefused;
      case G_IO_ERROR_TIMED_OUT:
        return LoadFailureKind::kTimedOut;
      // The monitor may report a network although no route leads to this host; that still counts
      // as kNoNetwork.
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return LoadFailureKind::kNoNetwork;
      case G_IO_ERROR_HOST_NOT_FOUND:
        return LoadFailureKind::kHostNotFound;
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_PARTIAL_INPUT:
        return LoadFailureKind::kConnectionLost;
      case G_IO_ERROR_CANCELLED:
        return LoadFailureKind::kCancelled;
      default:
        return LoadFailureKind::kOther;
    }
  }
  return LoadFailureKind::kOther;
}

// Every early return leaves persistent storage unset, so WebKit keeps the cookies in memory and
// they end with the session.
void keep_cookies(WebKitWebContext* context) {
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
  // An ephemeral context is meant to leave nothing on disk.
  if (data == nullptr || webkit_website_data_manager_is_ephemeral(data)) return;
  const char* base = webkit_website_data_manager_get_base_data_directory(data);
  // The default context names no base folder and keeps its data under the program's name in the
  // user's data folder; the cookies go there too, so the program has one data folder.
  const char* program = g_get_prgname();
  if (base == nullptr && program == nullptr) return;
  const std::string folder =
      base != nullptr ? std::string(base) : std::string(g_get_user_data_dir()) + "/" + program;
  // This succeeds without touching the mode when the folder already exists, which is why the chmod
  // below is needed as well.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return;
  // mkdir's mode is narrowed by the umask, and a folder made by an earlier version, or by WebKit
  // itself, may be wider.
  if (chmod(folder.c_str(), 0700) != 0) return;
  // The file is created before WebKit gets its path, so that it has the narrow mode from the
  // start. Opening does not truncate, so existing cookies survive, and O_NOFOLLOW makes the open
  // fail if the name is a symbolic link.
  const std::string store = folder + "/" + std::string(kCookieStore);
  // SQLite keeps the mode of a file that exists and gives its journals the same.
  const int fd = open(store.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // The mode given to open applies only to a file it creates; this narrows one that was already
  // there, through the descriptor, so it is the very file just opened.
  const bool narrowed = fchmod(fd, 0600) == 0;
  close(fd);
  // A store others could read is no place for a sign-in: the cookies then last the session only.
  if (!narrowed) return;
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                               store.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

void check_spelling(WebKitWebContext* context) {
  std::vector<std::string_view> names;
  // GLib lists the locale's names in order of preference, ends the list with null and owns the
  // strings, so the views need no copies.
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  const auto languages = platform::common::spelling_languages(names);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  if (languages.empty()) return;  // WebKit's own choice then
  std::vector<const char*> list;
  // The loop must take references: the pointers lead into the strings held by `languages`, which
  // has to stay alive and unchanged until WebKit has been called.
  for (const auto& language : languages) list.push_back(language.c_str());
  // WebKit gets no length and finds the end of the list by this null.
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

}  // namespace morvane::backends::gtk

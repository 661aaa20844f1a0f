/*
 * Grabs global shortcuts on the X root window and reports their presses and releases to one
 * handler. Adding a shortcut parses it, finds its keycode and modifier mask and grabs that pair;
 * GDK then passes X events through a filter, which matches key events against the list of grabs.
 * Equal shortcuts share one counted entry, so only the first add and the last remove change the
 * grabs on the server. GDK must already have an X11 default display when the object is built.
 */
#include "shell/x11_shortcuts.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "core/diag_log.h"

namespace dravik {
namespace {

// Letters map to the lower-case keysym, the one a key gives without Shift: "C" is XK_a + 2, XK_c.
// Unknown names give NoSymbol, which add() turns into an error.
KeySym keysym_for(const std::string& key) {
  if (key.size() == 1) {
    char c = key[0];
    if (c >= 'A' && c <= 'Z') return XK_a + (c - 'A');
    if (c >= '0' && c <= '9') return XK_0 + (c - '0');
  }
  // "F12" gives XK_F1 + 11. "F" alone was handled above as a letter; "F25" is out of range and
  // falls through to NoSymbol.
  if (key.size() >= 2 && key[0] == 'F' && key.size() <= 3) {
    int number = std::atoi(key.c_str() + 1);
    if (number >= 1 && number <= 24) return XK_F1 + (number - 1);
  }
  // Keep the array size equal to the number of rows: a spare slot would hold a null name, which
  // the comparison below must not read.
  static const std::array<std::pair<const char*, KeySym>, 30> kKeys{{
      {"Space", XK_space}, {"Enter", XK_Return}, {"Tab", XK_Tab}, {"Escape", XK_Escape},
      {"Backspace", XK_BackSpace}, {"Delete", XK_Delete}, {"Insert", XK_Insert}, {"Home", XK_Home},
      {"End", XK_End}, {"PageUp", XK_Page_Up}, {"PageDown", XK_Page_Down}, {"ArrowUp", XK_Up},
      {"ArrowDown", XK_Down}, {"ArrowLeft", XK_Left}, {"ArrowRight", XK_Right}, {"Comma", XK_comma},
      {"Period", XK_period}, {"Slash", XK_slash}, {"Semicolon", XK_semicolon}, {"Quote", XK_apostrophe},
      {"BracketLeft", XK_bracketleft}, {"BracketRight", XK_bracketright}, {"Backslash", XK_backslash},
      {"Minus", XK_minus}, {"Equal", XK_equal}, {"Backquote", XK_grave}, {"PrintScreen", XK_Print},
      {"Plus", XK_plus}, {"Pause", XK_Pause}, {"Menu", XK_Menu},
  }};
  for (const auto& [name, sym] : kKeys)
    if (key == name) return sym;
  return NoSymbol;
}

unsigned x_modifiers(std::uint32_t modifiers) {
  unsigned mask = 0;
  if (modifiers & Accelerator::shift) mask |= ShiftMask;
  if (modifiers & Accelerator::control) mask |= ControlMask;
  if (modifiers & Accelerator::alt) mask |= Mod1Mask;
  if (modifiers & Accelerator::super) mask |= Mod4Mask;
  return mask;
}

// Lock states that must not change whether a shortcut matches: Caps Lock and Num Lock.
constexpr std::array<unsigned, 4> kIgnoredLocks{0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// Masking with this drops locks and mouse buttons from an event's state. Ctrl+Shift with Num Lock
// on is 0x15; masked with 0x4D it leaves 0x05, Control and Shift.
constexpr unsigned kRelevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Exceptions are caught because they must not unwind into GDK's C code; an event whose handler
// threw still counts as consumed.
GdkFilterReturn root_filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* event = static_cast<XEvent*>(xevent);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  auto* self = static_cast<X11Shortcuts*>(data);
  try {
    return self->handle_key(event->type == KeyPress, event->xkey.keycode, event->xkey.state)
               ? GDK_FILTER_REMOVE
               : GDK_FILTER_CONTINUE;
  } catch (const std::exception& error) {
    diag_log(std::string("shortcut handler failed: ") + error.what());
  } catch (...) {
    diag_log("shortcut handler failed");
  }
  return GDK_FILTER_REMOVE;
}

Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

}  // namespace

X11Shortcuts::X11Shortcuts() {
  Bool supported = False;
  // Without this a held key sends release and press pairs, and handle_key would report each as a
  // new keystroke.
  XkbSetDetectableAutoRepeat(x_display(), True, &supported);
  // A null window means the filter sees events for all windows. GDK keeps the raw pointer, so the
  // object must not move.
  gdk_window_add_filter(nullptr, root_filter, this);
}

X11Shortcuts::~X11Shortcuts() {
  gdk_window_remove_filter(nullptr, root_filter, this);
  Display* display = x_display();
  Window root = DefaultRootWindow(display);
  for (const Grab& grab : m_grabs)
    for (unsigned lock : kIgnoredLocks) XUngrabKey(display, grab.keycode, grab.modifiers | lock, root);
  // Ungrab requests are only queued until the connection is flushed.
  XFlush(display);
}

Result<void> X11Shortcuts::add(std::string_view accelerator) {
  Accelerator parsed = TRY(parse_accelerator(accelerator));
  auto existing = std::find_if(m_grabs.begin(), m_grabs.end(), [&](const Grab& g) { return g.accelerator == parsed; });
  if (existing != m_grabs.end()) {
    ++existing->count;
    return {};
  }
  Display* display = x_display();
  const KeySym sym = keysym_for(parsed.key);
  const KeyCode keycode = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  // Zero covers both an unknown name and a keysym that no key of the current layout produces.
  if (keycode == 0)
    return make_error("The shortcut " + std::string(accelerator) + " is not a key on this keyboard.");
  Grab grab{parsed, keycode, x_modifiers(parsed.modifiers), 1, false};
  Window root = DefaultRootWindow(display);
  GdkDisplay* gdk_display = gdk_display_get_default();
  // A grab held by another client fails with an asynchronous X error, which would end the program
  // outside a trap. XSync waits for the server's answer to all four grabs before the trap is read.
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned lock : kIgnoredLocks)
    XGrabKey(display, grab.keycode, grab.modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0) {
    // Some of the four lock variants may have been granted, so all are released; errors from this
    // are ignored.
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned lock : kIgnoredLocks) XUngrabKey(display, grab.keycode, grab.modifiers | lock, root);
    XSync(display, False);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    return make_error("The shortcut " + std::string(accelerator) + " is already taken by another program.");
  }
  // Added to what this connection already selects on the root window: GTK listens there for the
  // settings daemon, screen changes and window-manager properties.
  XWindowAttributes attributes;
  // XSelectInput replaces this client's mask, so the current bits are read first and merged back
  // in.
  const long selected =
      XGetWindowAttributes(display, root, &attributes) ? attributes.your_event_mask : 0;
  XSelectInput(display, root, selected | KeyPressMask | KeyReleaseMask);
  m_grabs.push_back(grab);
  return {};
}

Result<void> X11Shortcuts::remove(std::string_view accelerator) {
  Accelerator parsed = TRY(parse_accelerator(accelerator));
  auto existing = std::find_if(m_grabs.begin(), m_grabs.end(), [&](const Grab& g) { return g.accelerator == parsed; });
  if (existing == m_grabs.end())
    return make_error("The shortcut " + std::string(accelerator) + " is not registered.");
  // With a count of 2 the first call leaves the keys grabbed and the second releases them.
  if (--existing->count > 0) return {};
  Display* display = x_display();
  Window root = DefaultRootWindow(display);
  GdkDisplay* gdk_display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned lock : kIgnoredLocks) XUngrabKey(display, existing->keycode, existing->modifiers | lock, root);
  XSync(display, False);
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  // Erased last, since the ungrab reads the entry. If the key is still down, its release is no
  // longer reported.
  m_grabs.erase(existing);
  return {};
}

// Returns true when the event belongs to a grab and should go no further. Entries may share a
// keycode, as Ctrl+K and Ctrl+Shift+K do: a press picks by exact modifiers, a release by which one
// is marked pressed.
bool X11Shortcuts::handle_key(bool press, unsigned keycode, unsigned state) {
  for (Grab& grab : m_grabs) {
    if (grab.keycode != keycode) continue;
    // A release counts for the pressed grab whatever modifiers were let go first.
    if (press ? (state & kRelevant) != grab.modifiers : !grab.pressed) continue;
    // With detectable auto-repeat a held key sends presses only; report the first.
    if (press && grab.pressed) return true;
    // Updated before the handler runs, because grab may dangle afterwards; for the same reason the
    // loop returns straight after the call.
    grab.pressed = press;
    const Accelerator pressed = grab.accelerator;  // the handler may change m_grabs
    if (m_handler) m_handler(pressed, press ? ShortcutState::pressed : ShortcutState::released);
    return true;
  }
  return false;
}

}  // namespace dravik

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/accelerator.h"

namespace dravik {

class Shell;
struct DesktopState;
struct Settings;

// What the menu needs of other subsystems, wired by the set-up step.
struct MenuServices {
  // Ends a running capture and waits for its threads; publishes the stopped state. For "stop";
  // a quit's stop is the shell's before-exit work.
  std::function<void()> stop_capture;
  // Opens a web address in the default browser.
  std::function<Result<void>(std::string_view url)> open_in_browser;
};

// The tray menu handler; main thread. Unknown ids do nothing.
void on_menu_event(Shell& shell, DesktopState& state, const MenuServices& services, std::string_view id);

// The handler of every registered global shortcut; main thread; acts on presses only.
void on_global_shortcut(Shell& shell, DesktopState& state, const Accelerator& shortcut,
                        ShortcutState shortcut_state);

// The quit of the tray's Quit: saves the window positions, logs `why` and asks the shell to
// exit 0; the shell's quit then stops a running capture and lets the pages save.
void quit_program(Shell& shell, DesktopState& state, std::string_view why);

// Why a shortcut text may not be a global shortcut (a sentence), or empty when it may: it must
// parse and hold Ctrl, Alt or Super, since without one the keys typed in every other program
// would trigger it. A blank text (no shortcut) may.
std::string shortcut_refusal(std::string_view accelerator);

// The change of the two global shortcuts in one settings change, made before the settings are
// stored. begin() checks each changed text (shortcut_refusal, and the two may not be the same
// shortcut) and grabs the new ones while the old grabs stay; it fails with a sentence and leaves
// every grab as it was. commit() then lets the old grabs go; without it the destructor lets the
// new ones go, so a change that is not stored leaves the old shortcuts working. Main thread.
class ShortcutChange {
 public:
  static Result<ShortcutChange> begin(Shell& shell, DesktopState& state, const Settings& old,
                                      const Settings& next);
  ShortcutChange(ShortcutChange&& other) noexcept;
  ShortcutChange& operator=(ShortcutChange&&) = delete;
  ~ShortcutChange();
  void commit();

 private:
  struct Swap {
    std::string setting;  // "shortcut" or "click_through_shortcut"
    std::string old_text;
    std::string new_text;
    bool grabbed = false;  // new_text was registered by begin()
  };
  ShortcutChange(Shell& shell, DesktopState& state) : m_shell(&shell), m_state(&state) {}
  void release_new();

  Shell* m_shell;
  DesktopState* m_state;
  std::vector<Swap> m_swaps;
  bool m_done = false;
};

}  // namespace dravik

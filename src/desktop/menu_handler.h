#pragma once

#include <functional>
#include <string_view>

#include "core/result.h"
#include "shell/accelerator.h"

namespace dravik {

class Shell;
struct DesktopState;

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

// Swaps a registered accelerator. Fails only with "Settings saved, but the shortcut {} could
// not be registered: {}".
Result<void> reregister_shortcut(Shell& shell, std::string_view old_accelerator,
                                 std::string_view new_accelerator);

}  // namespace dravik

#include "desktop/menu_handler.h"

#include <thread>

#include "core/diag_log.h"
#include "core/text.h"
#include "desktop/desktop_state.h"
#include "desktop/nav_menu.h"
#include "desktop/window_control.h"
#include "desktop/window_positions.h"
#include "shell/shell.h"

namespace dravik {

void on_menu_event(Shell& shell, DesktopState& state, const MenuServices& services, std::string_view id) {
  if (id == "show") return open_window(shell, state, "main");
  if (id == "assistant") return toggle_window(shell, state, "assistant");
  if (id == "clickthrough") return set_click_through(shell, state, !state.click_through.load());
  if (id == "session:meeting") return show_view(shell, state, "meeting");
  if (id == "session:interview") return show_view(shell, state, "interview");
  if (id == "stop") {
    try {
      std::thread([stop = services.stop_capture] {
        try {
          if (stop) stop();
        } catch (...) {
          // The outcome of a stop from the menu is not reported.
        }
      }).detach();
    } catch (const std::system_error&) {
      diag_log("failed to spawn thread");
    }
    return;
  }
  if (id == "nav:settings") return show_view(shell, state, "settings");
  if (const NavMenuRow* row = nav_menu_row(id)) return show_view(shell, state, row->view);
  if (id == "about") {
    show_view(shell, state, "settings");
    (void)shell.emit_to("main", "settings:section", "\"about\"");
    return;
  }
  if (id == "help") {
    if (services.open_in_browser) (void)services.open_in_browser(kContactPage);
    return;
  }
  if (id == "quit") {
    // The quit itself stops a running capture, with the loop still serving, as for a signal.
    save_window_frames(shell, state.data_dir);
    diag_log("quit from the menu bar");
    shell.exit(0);
    return;
  }
}

void on_global_shortcut(Shell& shell, DesktopState& state, const Accelerator& shortcut, ShortcutState shortcut_state) {
  if (shortcut_state == ShortcutState::released) return;
  const std::string click_through = state.settings.with([](Settings& s) { return s.click_through_shortcut; });
  if (auto parsed = parse_accelerator(click_through); parsed && parsed.value() == shortcut) {
    set_click_through(shell, state, !state.click_through.load());
    return;
  }
  toggle_window(shell, state, "assistant");
}

Result<void> reregister_shortcut(Shell& shell, std::string_view old_accelerator, std::string_view new_accelerator) {
  if (old_accelerator == new_accelerator) return {};
  (void)shell.unregister_shortcut(old_accelerator);
  if (trim_unicode(new_accelerator).empty()) return {};
  if (auto registered = shell.register_shortcut(new_accelerator); !registered)
    return make_error("Settings saved, but the shortcut " + std::string(new_accelerator) +
                      " could not be registered: " + registered.error().message());
  return {};
}

}  // namespace dravik

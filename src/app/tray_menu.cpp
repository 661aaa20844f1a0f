#include "app/tray_menu.h"

#include "app/app_icons.h"
#include "desktop/nav_menu.h"

namespace dravik {

std::vector<MenuEntry> tray_menu_entries() {
  using E = MenuEntry;
  std::vector<MenuEntry> session = {
      E::item("session:meeting", "New Meeting\u2026"),
      E::item("session:interview", "Mock Interview\u2026"),
      E::separator(),
      E::item("stop", "Stop Audio Capture", {}, false),  // enabled while a capture runs
  };
  std::vector<MenuEntry> go_to;
  for (std::size_t i = 0; i < kNavMenuRows.size(); ++i) {
    go_to.push_back(E::item(std::string(kNavMenuRows[i].id), std::string(kNavMenuRows[i].label)));
    if (i == 2 || i == 4) go_to.push_back(E::separator());
  }
  return {
      E::item("header", "Dravik", {}, false),
      E::separator(),
      E::item("show", "Open Dravik"),
      E::item("assistant", "Show or Hide Floating Assistant", "CmdOrCtrl+Shift+Space"),
      E::item("clickthrough", "Turn Click-Through On or Off"),
      E::separator(),
      E::submenu("Session", std::move(session)),
      E::submenu("Go To", std::move(go_to)),
      E::separator(),
      E::item("nav:settings", "Settings\u2026", "CmdOrCtrl+,"),
      E::item("about", "About Dravik"),
      E::item("help", "Help and Support"),
      E::separator(),
      E::item("quit", "Quit Dravik", "CmdOrCtrl+Q"),
  };
}

// The handler is moved to the shell, and a failure to create the tray goes back to setup_app,
// which gives up on it.
Result<void> build_tray(Shell& shell, MenuHandler on_menu) {
  TrayConfig config;
  config.id = "main";
  config.tooltip = "Dravik";
  config.icon_png = std::string(tray_icon_png());
  config.menu = tray_menu_entries();
  return shell.create_tray(config, std::move(on_menu));
}

}  // namespace dravik

#pragma once

#include <vector>

#include "core/result.h"
#include "shell/shell.h"

namespace dravik {

// The tray menu's fourteen top-level entries with the "Session" and "Go To" submenus.
std::vector<MenuEntry> tray_menu_entries();

// Builds the tray icon "main" with its menu, tooltip "Dravik" and the built-in glyph; the
// handler gets the chosen item's id. Fails with the shell's error.
Result<void> build_tray(Shell& shell, MenuHandler on_menu);

}  // namespace dravik

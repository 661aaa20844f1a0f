#pragma once

#include <string>

namespace dravik {

class Shell;
struct DesktopState;

// What the main window shows about the desktop around it: whether a tray host shows the tray
// icon (without one the window offers the tray's items and closing it quits), and the shortcut
// settings whose text this program could not hold, each with the sentence why:
// {"tray_host":true,"shortcut_problems":{"shortcut":"The shortcut … is already taken by another
// program."}}
std::string desktop_status_json(DesktopState& state);

// Emits "desktop:status" with desktop_status_json to every window.
void publish_desktop_status(Shell& shell, DesktopState& state);

// The session bus's answer about a tray host, at start and at every change: stored, published,
// and the absence logged once each time the host goes (or is missing at start). Main thread.
void note_tray_host(Shell& shell, DesktopState& state, bool present);

}  // namespace dravik

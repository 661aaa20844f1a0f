#pragma once

#include <string_view>

#include "core/result.h"

namespace dravik {

class Shell;
struct DesktopState;
struct Settings;
struct Monitor;
struct Position;
struct Size;

// Window operations on "main" and the floating "assistant". Any thread may call them; the
// shell carries the window work out on its main thread. Shell and state must live until the
// process ends (open_window may leave a thread running that uses both). None holds a lock of
// the state while a window, the tray icon or the log is touched.

// Unminimizes and shows the window; "assistant" also gets always-on-top from the settings and
// the focus only while assistant_focus_on_show is on; "main" always takes the focus. Missing
// window: nothing. Failures are dropped.
void show_window(Shell& shell, DesktopState& state, std::string_view label);

// Shows the window; a missing "assistant" is first created on a thread of its own, so the
// caller returns before the window appears.
void open_window(Shell& shell, DesktopState& state, std::string_view label);

// Hides the window when it is visible and not minimized, else opens it.
void toggle_window(Shell& shell, DesktopState& state, std::string_view label);

// Creates the hidden "assistant" from its configuration entry when it does not exist, applies
// hide_from_capture, the stored click-through flag and its saved frame. Failures are logged.
void create_assistant_window(Shell& shell, DesktopState& state);

// Stores the flag first, then applies it to the assistant (when it exists), emits
// "assistant:click-through" to every window and logs "click-through on|off". Never fails.
void set_click_through(Shell& shell, DesktopState& state, bool on);

// Sets always-on-top of a visible assistant from settings.assistant_always_on_top.
void apply_always_on_top(Shell& shell, const Settings& settings);

// Centres the assistant on its monitor (else the primary one), 8 % below the top. Fails with
// "Floating assistant not found", "No screen found" or the shell's error text.
Result<void> reset_assistant_position(Shell& shell);

// The outer position that centres a window of `outer` size on the monitor, 8 % below its top.
Position assistant_reset_target(const Monitor& monitor, Size outer);

// Exclusion from capture for "main", then "assistant", each when it exists; failures logged.
void apply_capture_privacy(Shell& shell, bool on);

// Shows the tray icon "main" when show is true or a capture is running, else hides it.
// The caller must not hold the capture lock.
void apply_tray_icon_visibility(Shell& shell, DesktopState& state, bool show);

// Shows "main" and sends it "nav" with {"view": view}.
void show_view(Shell& shell, DesktopState& state, std::string_view view);

}  // namespace dravik

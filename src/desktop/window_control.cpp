/*
 * Shows, hides, creates and places the main window and the floating assistant, and keeps the tray
 * icon in step with a running capture. Opening a missing assistant goes through a thread that
 * creates it, applies the stored settings and frame, and then shows it. Values are copied out of
 * the shared state under a short lock before the shell is called. Most shell failures are logged
 * or dropped, so a refused window operation does not stop the caller.
 */
#include "desktop/window_control.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "core/diag_log.h"
#include "core/json.h"
#include "desktop/desktop_state.h"
#include "desktop/window_positions.h"
#include "shell/shell.h"

namespace dravik {
namespace {

constexpr std::string_view kAssistant = "assistant";

// Needs no check between the two calls: if the creation failed, show_window finds no window and
// returns.
void create_and_show_assistant(Shell& shell, DesktopState& state) {
  create_assistant_window(shell, state);
  show_window(shell, state, kAssistant);
}

}  // namespace

void show_window(Shell& shell, DesktopState& state, std::string_view label) {
  if (!shell.window_exists(label)) return;
  const bool is_assistant = label == kAssistant;
  const bool focus = is_assistant ? state.settings.with([](Settings& s) { return s.assistant_focus_on_show; }) : true;
  (void)shell.unminimize(label);
  (void)shell.show(label);
  if (is_assistant) {
    // Set again at each show because apply_always_on_top skips a hidden assistant; a setting
    // changed meanwhile takes hold here.
    const bool on_top = state.settings.with([](Settings& s) { return s.assistant_always_on_top; });
    (void)shell.set_always_on_top(label, on_top);
  }
  if (focus) (void)shell.set_focus(label);
}

void open_window(Shell& shell, DesktopState& state, std::string_view label) {
  // The assistant alone is created on demand. A missing "main" falls through to show_window, which
  // does nothing.
  if (label == kAssistant && !shell.window_exists(label)) {
    // Creation waits on the main thread's window work, so it runs beside the caller.
    std::thread([&shell, &state] {
      // An exception leaving the thread would end the process, so both kinds end in the log.
      try {
        create_and_show_assistant(shell, state);
      } catch (const std::exception& error) {
        diag_log(std::string("could not create the floating assistant: ") + error.what());
      } catch (...) {
        diag_log("could not create the floating assistant");
      }
    }).detach();
    return;
  }
  show_window(shell, state, label);
}

void toggle_window(Shell& shell, DesktopState& state, std::string_view label) {
  // Asked first, since a missing window has no state to query; open_window then creates the
  // assistant.
  if (!shell.window_exists(label)) return open_window(shell, state, label);
  // A failed query of either kind shows the window: hiding is only for one known to be in view.
  auto minimized = shell.is_minimized(label);
  auto visible = shell.is_visible(label);
  if (!minimized || !visible) return open_window(shell, state, label);
  // Shown on another workspace is out of the user's sight too: the press brings it here.
  const bool here = shell.is_on_current_workspace(label).value_or(true);
  // A failed workspace query counts as here, so where the shell cannot tell, a second press still
  // hides the window.
  if (visible.value() && !minimized.value() && here) {
    (void)shell.hide(label);
    return;
  }
  open_window(shell, state, label);
}

void create_assistant_window(Shell& shell, DesktopState& state) {
  if (shell.window_exists(kAssistant)) return;
  // Without a configuration entry there is nothing to build from, and the call ends with no window
  // and no log line.
  auto config = shell.window_config(kAssistant);
  if (!config) return;
  if (auto created = shell.create_window(*config); !created) {
    diag_log("could not create the floating assistant: " + created.error().message());
    return;
  }
  // A copy is taken so that the settings lock is free again before the shell calls below.
  const Settings settings = state.settings.with([](Settings& s) { return clone_settings(s); });
  // Applied before create_and_show_assistant shows the window. A failure is logged and the set-up
  // goes on.
  if (auto protect = shell.set_content_protected(kAssistant, settings.hide_from_capture); !protect)
    diag_log("could not change capture privacy for assistant: " + protect.error().message());
  // A click-through turned on before the window existed holds for the new window too, so the
  // flag, the menu and the window never disagree.
  if (state.click_through.load()) {
    if (auto through = shell.set_ignore_cursor_events(kAssistant, true); !through)
      diag_log("could not change click-through: " + through.error().message());
  }
  // Left to itself the window manager may put it partly below the screen.
  if (!restore_window_frame(shell, state.data_dir, kAssistant))
    (void)reset_assistant_position(shell);
}

void set_click_through(Shell& shell, DesktopState& state, bool on) {
  // Stored even when there is no assistant yet; create_assistant_window reads the flag later.
  state.click_through.store(on);
  if (shell.window_exists(kAssistant)) {
    if (auto applied = shell.set_ignore_cursor_events(kAssistant, on); !applied) {
      diag_log("could not change click-through: " + applied.error().message());
      return;
    }
  }
  (void)shell.emit("assistant:click-through", on ? "true" : "false");
  diag_log(on ? "click-through on" : "click-through off");
}

void apply_always_on_top(Shell& shell, const Settings& settings) {
  if (!shell.window_exists(kAssistant)) return;
  auto visible = shell.is_visible(kAssistant);
  // A hidden assistant, or one whose visibility is unknown, is left alone: show_window applies the
  // setting when it next appears.
  if (!visible || !visible.value()) return;
  if (auto applied = shell.set_always_on_top(kAssistant, settings.assistant_always_on_top); !applied)
    diag_log("could not change always-on-top: " + applied.error().message());
}

Result<void> reset_assistant_position(Shell& shell) {
  if (!shell.window_exists(kAssistant)) return make_error("Floating assistant not found");
  // Only an empty answer falls back to the primary screen; an error from either query ends the
  // call with that error.
  const std::optional<Monitor> current = TRY(shell.current_monitor(kAssistant));
  const std::optional<Monitor> primary = TRY(shell.primary_monitor());
  const std::optional<Monitor> monitor = current ? current : primary;
  if (!monitor) return make_error("No screen found");
  const Size outer = TRY(shell.outer_size(kAssistant));
  const Position target = assistant_reset_target(*monitor, outer);
  return shell.set_outer_position(kAssistant, target);
}

// For a 1920 x 1080 screen at 0,0 and a window 400 wide, x is (1920 - 400) / 2 = 760 and y is 8 %
// of 1080, 86.4, cut to 86.
Position assistant_reset_target(const Monitor& monitor, Size outer) {
  // Wrapping differences, as 32-bit signed arithmetic gives them.
  const auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(monitor.width) - outer.width);
  // The difference is signed so that a window wider than the screen stays centred: 2000 on 1920
  // gives -80 and x = -40, the same overhang on both sides.
  const std::int32_t x = static_cast<std::int32_t>(static_cast<std::int64_t>(monitor.x) + difference / 2);
  const double drop = std::trunc(static_cast<double>(monitor.height) * 0.08);
  const auto drop_pixels = static_cast<std::int64_t>(std::clamp(drop, 0.0, 2147483647.0));
  // The sum is made in 64 bits and then limited, so a screen far down cannot overflow the 32-bit
  // result. A screen above the origin works too: -1080 + 86 = -994.
  const std::int64_t y = std::clamp<std::int64_t>(static_cast<std::int64_t>(monitor.y) + drop_pixels,
                                                  std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max());
  return Position{x, static_cast<std::int32_t>(y)};
}

void apply_capture_privacy(Shell& shell, bool on) {
  // A failure on "main" is logged and the assistant still gets its turn.
  for (std::string_view label : {std::string_view("main"), kAssistant}) {
    if (!shell.window_exists(label)) continue;
    if (auto applied = shell.set_content_protected(label, on); !applied)
      diag_log("could not change capture privacy for " + std::string(label) + ": " + applied.error().message());
  }
}

void apply_tray_icon_visibility(Shell& shell, DesktopState& state, bool show) {
  // Only the presence is read, and the lock is free again before the tray is touched.
  const bool capturing = state.capture.with([](std::shared_ptr<CaptureSession>& session) { return session != nullptr; });
  if (!shell.tray_exists("main")) return;
  // A running capture keeps the icon in view even when show is false, because the item that stops
  // it sits in the icon's menu.
  if (auto applied = shell.set_tray_visible("main", show || capturing); !applied)
    diag_log("could not change menu bar icon: " + applied.error().message());
  // Called at start and after every capture start and stop, so "Stop Audio Capture" can be
  // picked exactly while there is a capture to stop.
  (void)shell.set_tray_item_enabled("main", "stop", capturing);
}

void show_view(Shell& shell, DesktopState& state, std::string_view view) {
  show_window(shell, state, "main");
  Json payload = Json::object();
  // The view goes through the JSON writer rather than being pasted into a string, so its text is
  // escaped as needed.
  payload["view"] = std::string(view);
  (void)shell.emit_to("main", "nav", write_json(payload));
}

}  // namespace dravik

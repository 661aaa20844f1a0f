/*
 * Turns the tray-host flag and the shortcut problems of the shared state into one JSON text and
 * sends it to the windows. note_tray_host stores the answer first and publishes when the value
 * changed, so the text sent holds the new one.
 */
#include "desktop/desktop_status.h"

#include "core/diag_log.h"
#include "core/json.h"
#include "desktop/desktop_state.h"
#include "shell/shell.h"

namespace dravik {

std::string desktop_status_json(DesktopState& state) {
  Json problems = Json::object();
  state.shortcut_problems.with([&](std::map<std::string, std::string>& held) {
    for (const auto& [setting, why] : held) problems[setting] = why;
  });
  Json status = Json::object();
  status["tray_host"] = state.tray_host.load();
  status["shortcut_problems"] = std::move(problems);
  return write_json(status);
}

void publish_desktop_status(Shell& shell, DesktopState& state) {
  (void)shell.emit("desktop:status", desktop_status_json(state));
}

void note_tray_host(Shell& shell, DesktopState& state, bool present) {
  // exchange stores the answer and returns the one before it in one step. From the assumed true, a
  // first answer of true logs and publishes nothing.
  const bool was = state.tray_host.exchange(present);
  // The first answer comes at start, with the flag still at its assumed value.
  const bool first = !state.tray_host_answered.exchange(true);
  if (!present && (was || first))
    diag_log(
        "no tray host on the session bus: the tray icon is not shown; closing the main window "
        "quits Dravik");
  else if (present && !was)
    diag_log("a tray host is on the session bus: closing the main window hides it");
  if (was != present) publish_desktop_status(shell, state);
}

}  // namespace dravik

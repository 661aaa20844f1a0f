/*
 * Turns microphone readings into meeting notices. The loop reads the settings, sleeps, runs one
 * pass over the state it keeps, and lists the running programs only when that pass asks for a
 * lookup. Switching detection off disarms the state, so the first pass after it comes back on only
 * takes a new baseline.
 */
#include "system/meeting_detector.h"

#include "system/call_apps.h"

namespace dravik {

DetectorAction detector_pass(DetectorState& state, const DetectorInputs& inputs) {
  if (!inputs.detect_meetings) {
    state.armed = false;
    return DetectorAction::None;
  }
  if (!state.armed) {
    // Detection was just switched on: a call already running is not reported.
    state.previous_busy = inputs.microphone_in_use();
    state.armed = true;
    return DetectorAction::None;
  }
  bool busy = inputs.microphone_in_use();
  if (!state.previous_busy && busy && !inputs.capturing) {
    state.previous_busy = true;
    return DetectorAction::LookForCallApp;
  }
  // Our own capture counts as busy, so a microphone still in use on the pass after capturing ends
  // is no rising edge and starts no lookup.
  state.previous_busy = busy || inputs.capturing;
  return DetectorAction::None;
}

std::chrono::seconds detector_interval(std::uint64_t detect_interval_secs) {
  if (detect_interval_secs < 3) return std::chrono::seconds(2);
  if (detect_interval_secs >= 60) return std::chrono::seconds(60);
  return std::chrono::seconds(detect_interval_secs);
}

void run_meeting_detector(const DetectorHooks& hooks) {
  DetectorState state{true, hooks.microphone_in_use()};
  while (hooks.keep_running()) {
    auto [detect, interval] = hooks.read_settings();
    hooks.sleep(detector_interval(interval));
    DetectorInputs inputs{detect, false, hooks.microphone_in_use};
    // The capture state is read only on an armed pass with detection on.
    if (detect && state.armed) inputs.capturing = hooks.capturing();
    if (detector_pass(state, inputs) == DetectorAction::LookForCallApp) {
      if (auto app = match_call_app(hooks.process_names())) hooks.on_meeting(*app);
    }
  }
}

}  // namespace dravik

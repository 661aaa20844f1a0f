#pragma once

#include "transcribe/capture_session.h"

namespace dravik {

class Shell;
struct AppState;

// The capture controller of this application state, made on first use; it keeps its session in
// state.capture. Shell and AppState must outlive it (both live until the process ends).
CaptureController& capture_controller(Shell& shell, AppState& state);

// Ends a running capture after its queued segments are transcribed and publishes the idle
// state; the tray menu's "stop" (on a thread of its own) and "quit" items call it. Blocks.
CaptureState stop_capture(Shell& shell, AppState& state);

}  // namespace dravik

#pragma once

namespace dravik {

class Shell;
struct AppState;

// Starts the meeting detector on a thread of its own for the life of the process: on a call
// program taking the microphone it emits "meeting:detected" with {"app": name} to every window
// and opens the assistant. Shell and state must live until the process ends.
void start_meeting_detector(Shell& shell, AppState& state);

// Ends a speech process that is still talking; for the program's exit.
void stop_speech_at_exit(AppState& state);

}  // namespace dravik

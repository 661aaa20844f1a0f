#pragma once

#include <memory>

#include "core/result.h"

namespace dravik {

class Shell;
struct AppState;
class ResourceMonitor;

// Starts the meeting detector on a thread of its own for the life of the process: on a call
// program taking the microphone it emits "meeting:detected" with {"app": name} to every window
// and opens the assistant. Shell and state must live until the process ends. Error: the
// thread could not be started.
Result<void> start_meeting_detector(Shell& shell, AppState& state);

// The process monitor for the resource snapshot, or null (logged) when /proc cannot be read.
std::shared_ptr<ResourceMonitor> start_resource_monitor();

// Ends a speech process that is still talking; for the program's exit.
void stop_speech_at_exit(AppState& state);

}  // namespace dravik

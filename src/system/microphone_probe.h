#pragma once

#include <chrono>

namespace dravik {

// True when some program records from a real (non-monitor) PulseAudio source right now, this
// program included; paused (corked) recordings do not count. No server, an error or no answer
// within `timeout` gives false. Blocking, keeps no state, any thread.
bool microphone_in_use(std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));

}  // namespace dravik

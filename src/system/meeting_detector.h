#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravik {

// What the detector remembers between passes.
struct DetectorState {
  bool armed = true;
  bool previous_busy = false;
};

// The inputs of one pass. The microphone is asked only when the pass needs it (never while
// detection is off), so it is a function.
struct DetectorInputs {
  bool detect_meetings = true;
  bool capturing = false;
  std::function<bool()> microphone_in_use;
};

enum class DetectorAction { None, LookForCallApp };

// One pass of the state machine: a rising edge of the microphone while detection is armed and
// this program is not capturing asks for the call-application lookup. Pure apart from the
// microphone question.
DetectorAction detector_pass(DetectorState& state, const DetectorInputs& inputs);

// The pause before each pass: values below 3 give 2 s, 60 and above give 60 s.
std::chrono::seconds detector_interval(std::uint64_t detect_interval_secs);

// The detector's view of the world; the application fills it from AppState and the shell.
struct DetectorHooks {
  // The two settings, read under the settings lock.
  std::function<std::pair<bool, std::uint64_t>()> read_settings;  // {detect_meetings, interval}
  std::function<bool()> capturing;
  std::function<bool()> microphone_in_use;
  std::function<std::vector<std::string>()> process_names;
  std::function<void(std::chrono::seconds)> sleep;
  // Emits "meeting:detected" with {"app": name} and opens the assistant.
  std::function<void(const std::string& app)> on_meeting;
  // Tests end the loop early; the real thread runs for the life of the process.
  std::function<bool()> keep_running = [] { return true; };
};

// The detector thread's body: takes the first microphone reading, then sleeps and runs one
// pass at a time until keep_running answers false. Logs nothing.
void run_meeting_detector(const DetectorHooks& hooks);

}  // namespace dravik

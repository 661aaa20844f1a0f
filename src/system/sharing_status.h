#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravik {

// What the program can see about a call and its own visibility.
struct SharingStatus {
  std::optional<std::string> call_app;
  bool mic_in_use = false;
  bool capturing = false;
  bool hidden_from_capture = false;
  bool os_reports_sharing = false;  // the system never reports a screen share
};

struct SharingProbes {
  std::function<bool()> microphone_in_use;
  std::function<std::vector<std::string>()> process_names;
};

// Lists the programs only while the microphone is in use. Blocking; keeps no state.
SharingStatus probe_sharing_status(bool capturing, bool hidden_from_capture, const SharingProbes& probes);

// {"call_app":…,"mic_in_use":…,"capturing":…,"hidden_from_capture":…,"os_reports_sharing":false}
std::string sharing_status_json(const SharingStatus& status);

}  // namespace dravik

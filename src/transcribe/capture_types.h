#pragma once

#include <cstdint>
#include <string>

#include "core/json.h"
#include "core/result.h"

namespace dravik {

struct CaptureOptions {
  std::string session_id;
  bool mic = false;
  bool system = false;
  bool persist = false;
  bool consent = false;
};

struct CaptureState {
  bool active = false;
  std::string session_id;
  bool mic = false;
  bool system = false;
  int64_t started_at = 0;  // Unix milliseconds
  // Whether each asked-for source records now: false while its device or the server is gone.
  bool mic_recording = false;
  bool system_recording = false;

  bool operator==(const CaptureState&) const = default;
};

// Reads the object form (all five keys, others ignored) or the array form (exactly five values
// in declaration order). Errors are the reader's reason texts, e.g. "missing field `mic`".
Result<CaptureOptions> capture_options_from_value(const Json& value);

// {"active":..,"session_id":..,"mic":..,"system":..,"started_at":..,"mic_recording":..,
// "system_recording":..} in that order.
std::string capture_state_json(const CaptureState& state);

}  // namespace dravik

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

  bool operator==(const CaptureState&) const = default;
};

// Reads the object form (all five keys, others ignored) or the array form (exactly five values
// in declaration order). Errors are the reader's reason texts, e.g. "missing field `mic`".
Result<CaptureOptions> capture_options_from_value(const Json& value);

// {"active":..,"session_id":..,"mic":..,"system":..,"started_at":..} in that order.
std::string capture_state_json(const CaptureState& state);

}  // namespace dravik

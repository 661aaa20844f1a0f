#pragma once

#include <string>

#include "audio/pulse_capture.h"

namespace dravik {

// The sentences one source's capture says, at its start and while it runs.
struct CaptureTexts {
  const char* no_device;
  const char* no_config;  // with the library's text before the rest
  const char* no_config_tail;
  const char* unsupported;
  const char* not_built;
  const char* not_started;
  const char* device_gone;
  const char* server_gone;
  const char* unusable;  // with the reason, then unusable_tail
  const char* unusable_tail;
  const char* stream_name;
};

inline constexpr const char* kServerNotRunning = "The sound server is not running.";
inline constexpr const char* kServerNotAnswering = "The sound server is not answering.";

const CaptureTexts& capture_texts(CaptureDevice device);

// A device that is there but cannot be recorded, with why (a start-up text).
std::string unusable_text(const CaptureTexts& texts, const std::string& why);

// The one place that turns a PulseAudio error code into text.
std::string pulse_error(int code);

}  // namespace dravik

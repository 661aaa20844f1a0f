#pragma once

#include <string>
#include <string_view>

namespace dravik {

// The JSON shortest round-trip form of a 32-bit float ("0.0" for zero, null when not finite).
std::string float_json(float value);

// Payload of "audio:level": {"source":...,"level":...}.
std::string audio_level_json(std::string_view source, float level);

}  // namespace dravik

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

// One device buffer as delivered: samples interleaved by channel, full scale about -1.0 to 1.0.
struct AudioChunk {
  std::vector<float> samples;
  uint32_t sample_rate = 0;
  uint16_t channels = 0;
};

// A closed stretch of speech of one source, 16 kHz mono; times in milliseconds of that source's
// stream.
struct SpeechSegment {
  std::vector<float> samples;
  std::string speaker;
  uint64_t start_ms = 0;
  uint64_t end_ms = 0;
};

}  // namespace dravik

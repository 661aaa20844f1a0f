#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

// What a message on a chunk channel carries: samples, or a change of the source's device.
enum class ChunkKind {
  samples,
  lost,     // the device stopped recording; `note` says so to the user, no samples
  resumed,  // a device records again, no samples
};

// One device buffer as delivered: samples interleaved by channel, full scale about -1.0 to 1.0.
struct AudioChunk {
  AudioChunk() = default;
  AudioChunk(std::vector<float> samples_in, uint32_t rate, uint16_t channel_count)
      : samples(std::move(samples_in)), sample_rate(rate), channels(channel_count) {}
  static AudioChunk lost(std::string why) {
    AudioChunk chunk;
    chunk.kind = ChunkKind::lost;
    chunk.note = std::move(why);
    return chunk;
  }
  static AudioChunk resumed() {
    AudioChunk chunk;
    chunk.kind = ChunkKind::resumed;
    return chunk;
  }

  std::vector<float> samples;
  uint32_t sample_rate = 0;
  uint16_t channels = 0;
  ChunkKind kind = ChunkKind::samples;
  std::string note;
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

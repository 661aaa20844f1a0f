#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace dravik::bench {

// Interleaved 48 kHz stereo with speech-like bursts: 2.5 s of noisy tone, then 1.5 s of quiet
// background, repeating. Deterministic for a given seed.
class SyntheticSource {
 public:
  explicit SyntheticSource(uint32_t seed = 5) : m_random(seed) {}

  std::vector<float> next(size_t frames) {
    std::vector<float> out(frames * 2);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (size_t i = 0; i < frames; ++i, ++m_frame) {
      const double t = double(m_frame) / 48000.0;
      const bool speaking = std::fmod(t, 4.0) < 2.5;
      const float voice =
          speaking ? 0.2f * float(std::sin(2 * M_PI * 180.0 * t)) * (0.6f + 0.4f * noise(m_random))
                   : 0.0f;
      const float background = 0.001f * noise(m_random);
      out[2 * i] = voice + background;
      out[2 * i + 1] = 0.8f * voice + background;
    }
    return out;
  }

 private:
  std::mt19937 m_random;
  uint64_t m_frame = 0;
};

}  // namespace dravik::bench

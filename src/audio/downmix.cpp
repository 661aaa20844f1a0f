/*
 * Mixes interleaved channels into one by plain averaging.
 */
#include "audio/downmix.h"

namespace dravik {

std::vector<float> downmix_to_mono(std::span<const float> samples, uint16_t channels) {
  if (channels <= 1) return {samples.begin(), samples.end()};
  // Integer division leaves out a partial last frame: 7 samples on 2 channels give 3 frames.
  const size_t frames = samples.size() / channels;
  const float divisor = static_cast<float>(channels);
  std::vector<float> mono(frames);
  const float* in = samples.data();
  for (size_t k = 0; k < frames; ++k, in += channels) {
    float sum = 0.0f;
    for (uint16_t c = 0; c < channels; ++c) sum += in[c];
    mono[k] = sum / divisor;
  }
  return mono;
}

}  // namespace dravik

#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dravik {

// Box-filter resampler to 16 kHz for one stream. Each output is the plain mean of the input
// samples its interval touches; the read position carries across calls, so how the input is cut
// into blocks does not change the output. The position is kept exactly, in 1/16000ths of an input
// sample: a floating-point position drifts, and the drift moved interval ends depending on where
// blocks were cut.
class Resampler {
 public:
  explicit Resampler(uint32_t input_rate);

  uint32_t input_rate() const { return m_input_rate; }
  double ratio() const { return m_ratio; }
  // Input samples kept for the next call (fewer than ratio + 1 between calls).
  size_t pending_size() const { return m_pending.size() - m_offset; }

  // Returns the 16 kHz samples that `input` completes. Not thread-safe: one pipeline owns it.
  std::vector<float> process(std::span<const float> input);

 private:
  std::vector<float> m_pending;
  size_t m_offset = 0;  // samples at the front of m_pending already consumed
  double m_ratio;
  uint64_t m_step;  // the ratio in 1/16000ths of an input sample: the input rate
  uint64_t m_position =
      0;  // read position in 1/16000ths of an input sample, below one sample between calls
  uint32_t m_input_rate;
};

inline std::vector<float> resample_to_16k(Resampler& resampler, std::span<const float> input) {
  return resampler.process(input);
}

}  // namespace dravik

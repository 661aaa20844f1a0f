#include "audio/resampler.h"

#include <algorithm>

namespace dravik {

namespace {
constexpr uint64_t kUnit = 16000;  // position units per input sample
}

Resampler::Resampler(uint32_t input_rate)
    : m_ratio(static_cast<double>(std::max<uint32_t>(input_rate, 1)) / 16000.0),
      m_step(std::max<uint32_t>(input_rate, 1)),
      m_input_rate(input_rate) {}

std::vector<float> Resampler::process(std::span<const float> input) {
  if (m_step == kUnit) return {input.begin(), input.end()};
  // Compact lazily so that a long run of small blocks does not shift the buffer every call.
  if (m_offset > 0) {
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_offset));
    m_offset = 0;
  }
  m_pending.insert(m_pending.end(), input.begin(), input.end());
  const size_t n = m_pending.size();
  const uint64_t limit = static_cast<uint64_t>(n) * kUnit;

  std::vector<float> out;
  out.reserve(static_cast<size_t>(limit / m_step) + 1);
  const float* data = m_pending.data();
  while (m_position + m_step <= limit) {
    const size_t first = static_cast<size_t>(m_position / kUnit);
    size_t last = std::min(static_cast<size_t>((m_position + m_step + kUnit - 1) / kUnit), n);
    if (last < first + 1) last = first + 1;
    float sum = 0.0f;
    for (size_t i = first; i < last; ++i) sum += data[i];
    out.push_back(sum / static_cast<float>(last - first));
    m_position += m_step;
  }
  m_offset = static_cast<size_t>(m_position / kUnit);
  m_position %= kUnit;
  return out;
}

}  // namespace dravik

#include "audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dravik {

Resampler::Resampler(uint32_t input_rate)
    : m_ratio(static_cast<double>(std::max<uint32_t>(input_rate, 1)) / 16000.0),
      m_input_rate(input_rate) {}

std::vector<float> Resampler::process(std::span<const float> input) {
  if (std::fabs(m_ratio - 1.0) < std::numeric_limits<double>::epsilon()) {
    return {input.begin(), input.end()};
  }
  // Compact lazily so that a long run of small blocks does not shift the buffer every call.
  if (m_offset > 0) {
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_offset));
    m_offset = 0;
  }
  m_pending.insert(m_pending.end(), input.begin(), input.end());
  const size_t n = m_pending.size();
  const double limit = static_cast<double>(n);

  std::vector<float> out;
  out.reserve(static_cast<size_t>(limit / m_ratio) + 1);
  const float* data = m_pending.data();
  while (m_position + m_ratio <= limit) {
    const size_t first = static_cast<size_t>(std::floor(m_position));
    size_t last = std::min(static_cast<size_t>(std::ceil(m_position + m_ratio)), n);
    if (last < first + 1) last = first + 1;
    float sum = 0.0f;
    for (size_t i = first; i < last; ++i) sum += data[i];
    out.push_back(sum / static_cast<float>(last - first));
    m_position += m_ratio;
  }
  const double whole = std::floor(m_position);
  m_offset = static_cast<size_t>(whole);
  m_position -= whole;
  return out;
}

}  // namespace dravik

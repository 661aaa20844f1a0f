#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dravik {

// Averages each whole frame of `channels` interleaved samples into one; 0 or 1 channels copy the
// input. Samples after the last whole frame are dropped.
std::vector<float> downmix_to_mono(std::span<const float> samples, uint16_t channels);

}  // namespace dravik

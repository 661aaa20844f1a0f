// Input: channel count, sample rate, then blocks of [length byte, samples...]. Checks the
// invariants every caller relies on, whatever the samples (NaN, infinities, huge values).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/downmix.h"
#include "audio/resampler.h"
#include "audio/vad_segmenter.h"

// Sends each block through downmix, resampler and segmenter in turn, the last two keeping their
// state from block to block, and aborts when a size, the order of segment times or the noise floor
// leaves its bounds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint16_t channels = data[0] % 9;
  uint32_t rate;
  std::memcpy(&rate, data + 1, 4);
  rate %= 400000;
  size_t at = 5;
  dravik::Resampler resampler(rate);
  dravik::VadSegmenter segmenter;
  uint64_t last_end = 0;
  auto check = [&](const dravik::FinishedSegment& segment) {
    // Segments may touch but not overlap: a start equal to last_end passes.
    if (segment.start_ms < last_end || segment.end_ms < segment.start_ms) std::abort();
    if (segment.samples.size() < 8 * dravik::VadSegmenter::frame_length) std::abort();
    if (segment.samples.size() >
        dravik::VadSegmenter::max_length + dravik::VadSegmenter::frame_length)
      std::abort();
    last_end = segment.end_ms;
  };
  while (at < size) {
    // A length byte of 3 asks for 12 samples, but with 20 bytes left after it only 5 are taken.
    // The byte itself is always consumed, so a count of 0 still moves on.
    const size_t count = std::min<size_t>(size_t(data[at]) * 4, (size - at - 1) / 4);
    ++at;
    std::vector<float> block(count);
    std::memcpy(block.data(), data + at, count * 4);
    at += count * 4;
    const auto mono = dravik::downmix_to_mono(block, channels);
    if (channels >= 2 && mono.size() != block.size() / channels) std::abort();
    const auto out = resampler.process(mono);
    if (resampler.pending_size() > resampler.ratio() + 1.0) std::abort();
    for (const auto& segment : segmenter.segment_speech(out)) check(segment);
    if (segmenter.pending_size() >= dravik::VadSegmenter::frame_length) std::abort();
    // NaN > 0.05f is false, so the finite test is needed as well.
    if (!std::isfinite(segmenter.noise_floor()) || segmenter.noise_floor() > 0.05f) std::abort();
  }
  if (auto last = segmenter.flush()) check(*last);
  return 0;
}

#include "audio/vad_segmenter.h"

#include <algorithm>
#include <cmath>

namespace dravik {

namespace {

constexpr float kThresholdFloor = 0.006f;
constexpr float kNoiseFactor = 2.5f;
constexpr float kNoiseCeiling = 0.05f;

uint64_t to_ms(uint64_t samples) { return samples * 1000 / 16000; }

}  // namespace

std::vector<FinishedSegment> VadSegmenter::segment_speech(std::span<const float> samples) {
  std::vector<FinishedSegment> out;
  size_t used = 0;
  // Judge straight from the input once the carried-over part has made a whole frame.
  if (!m_pending.empty()) {
    const size_t need = frame_length - m_pending.size();
    if (samples.size() < need) {
      m_pending.insert(m_pending.end(), samples.begin(), samples.end());
      return out;
    }
    m_pending.insert(m_pending.end(), samples.begin(),
                     samples.begin() + static_cast<std::ptrdiff_t>(need));
    judge_frame(m_pending.data(), out);
    m_pending.clear();
    used = need;
  }
  while (samples.size() - used >= frame_length) {
    judge_frame(samples.data() + used, out);
    used += frame_length;
  }
  m_pending.assign(samples.begin() + static_cast<std::ptrdiff_t>(used), samples.end());
  return out;
}

void VadSegmenter::judge_frame(const float* frame, std::vector<FinishedSegment>& out) {
  float sum = 0.0f;
  for (size_t i = 0; i < frame_length; ++i) sum += frame[i] * frame[i];
  m_level = std::sqrt(sum / static_cast<float>(frame_length));
  const float threshold = std::max(kNoiseFactor * m_noise_floor, kThresholdFloor);
  const uint64_t position = m_consumed;
  m_consumed += frame_length;
  // A NaN level compares false, so a NaN frame counts as quiet; it must not reach the floor.
  const bool loud = m_level > threshold;

  if (m_in_speech) {
    m_segment.insert(m_segment.end(), frame, frame + frame_length);
    if (loud) {
      m_silent_run = 0;
      ++m_voiced_frames;
    } else {
      ++m_silent_run;
    }
    // The length is tested after a whole frame is added, so a cut segment may pass the limit: 7
    // pre-roll frames and 460 more make 224160 samples.
    if ((!loud && m_silent_run >= closing_silence) || m_segment.size() >= max_length) {
      if (auto segment = close_segment()) out.push_back(std::move(*segment));
    }
    return;
  }
  if (!loud) {
    if (std::isfinite(m_level)) {
      // The floor moves 5% towards each quiet frame and stops at 0.05, which keeps the threshold
      // at or below 0.125. Frames inside a segment don't reach this line, so a voice can't raise
      // it.
      m_noise_floor = std::min(0.05f * m_level + 0.95f * m_noise_floor, kNoiseCeiling);
    }
    m_preroll.insert(m_preroll.end(), frame, frame + frame_length);
    while (m_preroll.size() > preroll_length) m_preroll.pop_front();
    return;
  }
  m_in_speech = true;
  m_silent_run = 0;
  m_voiced_frames = 1;
  // The pre-roll ends right where this frame begins: with 3360 samples held and position 4800, the
  // segment starts at 1440, or 90 ms.
  m_start = position - m_preroll.size();
  m_segment.assign(m_preroll.begin(), m_preroll.end());
  m_segment.insert(m_segment.end(), frame, frame + frame_length);
  m_preroll.clear();
}

std::optional<FinishedSegment> VadSegmenter::close_segment() {
  m_in_speech = false;
  std::vector<float> samples = std::move(m_segment);
  m_segment = {};
  const uint32_t voiced = m_voiced_frames;
  m_silent_run = 0;
  m_voiced_frames = 0;
  // The state is already reset here, so a rejected segment leaves nothing behind.
  if (voiced < min_voiced_frames) return std::nullopt;
  const uint64_t start = m_start;
  const uint64_t end = start + samples.size();
  return FinishedSegment{std::move(samples), to_ms(start), to_ms(end)};
}

std::optional<FinishedSegment> VadSegmenter::flush() {
  m_pending.clear();
  if (!m_in_speech) return std::nullopt;
  return close_segment();
}

void VadSegmenter::skip(uint64_t samples) {
  m_pending.clear();
  m_preroll.clear();
  m_consumed += samples;
}

}  // namespace dravik

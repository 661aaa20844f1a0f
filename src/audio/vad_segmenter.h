#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace dravik {

// A stretch of 16 kHz speech closed by the segmenter.
struct FinishedSegment {
  std::vector<float> samples;
  uint64_t start_ms = 0;
  uint64_t end_ms = 0;
};

// Cuts one source's 16 kHz mono stream into speech segments: 30 ms frames judged by their RMS
// against an adaptive noise floor, 210 ms of pre-roll, closed after 690 ms of quiet or at 14 s,
// and kept only with at least 8 loud frames. Owned by one pipeline thread.
class VadSegmenter {
 public:
  static constexpr size_t frame_length = 480;
  static constexpr size_t preroll_length = 3360;
  static constexpr uint32_t closing_silence = 23;
  static constexpr size_t max_length = 224000;
  static constexpr uint32_t min_voiced_frames = 8;

  // Feeds `samples`; returns the segments that closed, in order.
  std::vector<FinishedSegment> segment_speech(std::span<const float> samples);

  // Closes the open segment at the end of the stream: returns it when it has enough loud frames.
  // Samples still waiting for a whole frame are discarded.
  std::optional<FinishedSegment> flush();

  // Moves the clock on by `samples` that were never heard (a device gap); what came before the
  // gap is no pre-roll for what comes after it. Call with no segment open (after flush()).
  void skip(uint64_t samples);

  float level() const { return m_level; }
  float noise_floor() const { return m_noise_floor; }
  bool in_speech() const { return m_in_speech; }
  uint64_t consumed() const { return m_consumed; }
  uint32_t voiced_frames() const { return m_voiced_frames; }
  size_t pending_size() const { return m_pending.size(); }

 private:
  void judge_frame(const float* frame, std::vector<FinishedSegment>& out);
  std::optional<FinishedSegment> close_segment();

  std::vector<float> m_pending;
  std::deque<float> m_preroll;
  std::vector<float> m_segment;
  uint64_t m_consumed = 0;
  uint64_t m_start = 0;
  uint32_t m_silent_run = 0;
  uint32_t m_voiced_frames = 0;
  float m_noise_floor = 0.002f;
  float m_level = 0.0f;
  bool m_in_speech = false;
};

}  // namespace dravik

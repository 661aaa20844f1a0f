#include "audio/source_pipeline.h"

#include <chrono>
#include <optional>

#include "audio/audio_level.h"
#include "audio/downmix.h"
#include "audio/resampler.h"
#include "audio/vad_segmenter.h"

namespace dravik {

namespace {

constexpr uint64_t kSamplesPerLevelEvent = 1600;  // 100 ms at 16 kHz

void send_segment(const Channel<SpeechSegment>::Sender& segments, FinishedSegment finished,
                  const std::string& speaker) {
  // A failed send means the worker is gone; the segment is dropped.
  (void)segments.send(
      SpeechSegment{std::move(finished.samples), speaker, finished.start_ms, finished.end_ms});
}

void emit_level(const EmitEvent& emit, const std::string& source_id, float level) {
  if (emit) emit("audio:level", audio_level_json(source_id, level));
}

}  // namespace

void run_source_pipeline(const EmitEvent& emit, Channel<AudioChunk>::Receiver chunks,
                         Channel<SpeechSegment>::Sender segments, std::string speaker,
                         std::string source_id, const SourceChange& on_change) {
  using Clock = std::chrono::steady_clock;
  VadSegmenter segmenter;
  std::optional<Resampler> resampler;
  uint64_t since_level = 0;
  std::optional<Clock::time_point> lost_at;

  while (auto chunk = chunks.receive()) {
    if (chunk->kind == ChunkKind::lost) {
      if (auto cut = segmenter.flush()) send_segment(segments, std::move(*cut), speaker);
      emit_level(emit, source_id, 0.0f);
      resampler.reset();
      lost_at = Clock::now();
      if (on_change) on_change(false, chunk->note);
      continue;
    }
    if (chunk->kind == ChunkKind::resumed) {
      // The other source kept its clock running meanwhile; both stay on one time line.
      if (lost_at) {
        const auto gone =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *lost_at);
        segmenter.skip(static_cast<uint64_t>(gone.count()) * 16);
        lost_at.reset();
      }
      if (on_change) on_change(true, {});
      continue;
    }
    std::vector<float> mono = downmix_to_mono(chunk->samples, chunk->channels);
    chunk->samples = {};
    // A rate change restarts the resampler only; the segmenter's clock keeps running.
    if (!resampler || resampler->input_rate() != chunk->sample_rate)
      resampler.emplace(chunk->sample_rate);
    std::vector<float> out = resampler->process(mono);
    for (auto& finished : segmenter.segment_speech(out))
      send_segment(segments, std::move(finished), speaker);
    since_level += out.size();
    if (since_level >= kSamplesPerLevelEvent) {
      emit_level(emit, source_id, segmenter.level());
      since_level = 0;
    }
  }
  if (auto last = segmenter.flush()) send_segment(segments, std::move(*last), speaker);
  emit_level(emit, source_id, 0.0f);
}

}  // namespace dravik

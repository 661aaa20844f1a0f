// Throughput of the source pipeline's signal path on one core, and our resampler against
// libsoxr's quick setting on the same input.
#include <benchmark/benchmark.h>
#include <soxr.h>

#include "audio/downmix.h"
#include "audio/resampler.h"
#include "audio/vad_segmenter.h"
#include "synthetic_audio.h"

namespace dravik {
namespace {

// Feeds a minute of synthetic sound, cut into capture-sized chunks, through downmixing, resampling
// and speech segmentation, then times the resampler alone beside soxr on identical mono input. The
// chunks are prepared before the timed loops, so generating them costs nothing in the figures.
// Converters are created anew in every iteration because they carry state from chunk to chunk. The
// three results share one unit, seconds of audio per second of work.
constexpr size_t kChunkFrames = 480;  // 10 ms at 48 kHz, what the capture delivers
constexpr size_t kSeconds = 60;

std::vector<std::vector<float>> stereo_chunks() {
  bench::SyntheticSource source;
  std::vector<std::vector<float>> chunks;
  // 60 * 48000 / 480 gives 6000 chunks, of 960 interleaved samples each.
  for (size_t i = 0; i < kSeconds * 48000 / kChunkFrames; ++i)
    chunks.push_back(source.next(kChunkFrames));
  return chunks;
}

std::vector<std::vector<float>> mono_chunks() {
  std::vector<std::vector<float>> out;
  for (const auto& chunk : stereo_chunks()) out.push_back(downmix_to_mono(chunk, 2));
  return out;
}

void BM_DownmixResampleSegment(benchmark::State& state) {
  const auto chunks = stereo_chunks();
  size_t segments = 0;
  for (auto _ : state) {
    // Created once per pass and kept across its chunks, so the signal stays continuous within a
    // minute and no pass inherits the previous one's state.
    Resampler resampler(48000);
    VadSegmenter segmenter;
    for (const auto& chunk : chunks) {
      auto mono = downmix_to_mono(chunk, 2);
      auto out = resampler.process(mono);
      segments += segmenter.segment_speech(out).size();
    }
    benchmark::DoNotOptimize(segments);
  }
  // Seconds of audio handled per second of work: the multiple of real time.
  state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DownmixResampleSegment)->Unit(benchmark::kMillisecond);

void BM_ResampleOurs(benchmark::State& state) {
  const auto chunks = mono_chunks();
  for (auto _ : state) {
    Resampler resampler(48000);
    size_t produced = 0;
    for (const auto& chunk : chunks) produced += resampler.process(chunk).size();
    benchmark::DoNotOptimize(produced);
  }
  // kIsRate divides by the measured time: 20 passes in 2 s give 60 * 20 / 2 = 600 times real time.
  state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResampleOurs)->Unit(benchmark::kMillisecond);

void BM_ResampleSoxrQuick(benchmark::State& state) {
  const auto chunks = mono_chunks();
  // Ample room: at 48000 to 16000 a chunk of 480 frames yields about 160.
  std::vector<float> out(kChunkFrames);
  for (auto _ : state) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_QQ, 0);
    soxr_t soxr = soxr_create(48000, 16000, 1, &error, &io, &quality, nullptr);
    if (error) {
      state.SkipWithError(error);
      return;
    }
    size_t produced = 0;
    for (const auto& chunk : chunks) {
      size_t done = 0;
      soxr_process(soxr, chunk.data(), chunk.size(), nullptr, out.data(), out.size(), &done);
      // The output count varies from call to call, so what was really written is summed.
      produced += done;
    }
    benchmark::DoNotOptimize(produced);
    soxr_delete(soxr);
  }
  state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResampleSoxrQuick)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dravik

BENCHMARK_MAIN();

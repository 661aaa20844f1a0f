// One hour of synthetic 48 kHz stereo capture through the real pipeline thread, faster than real
// time, with peak memory read at 5 minutes and at the hour: a flat pipeline shows the same figure.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <thread>

#include "audio/source_pipeline.h"
#include "synthetic_audio.h"

namespace dravik {
namespace {

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void BM_PipelineOneHour(benchmark::State& state) {
  constexpr size_t kChunkFrames = 480;
  constexpr uint64_t kChunks = 3600ull * 48000 / kChunkFrames;
  constexpr uint64_t kFiveMinutes = 300ull * 48000 / kChunkFrames;
  double at_five = 0, at_hour = 0;
  size_t segments = 0;
  for (auto _ : state) {
    auto [chunk_tx, chunk_rx] = Channel<AudioChunk>::create();
    auto [segment_tx, segment_rx] = Channel<SpeechSegment>::create();
    std::atomic<uint64_t> levels{0};  // one per 100 ms handled: the producer stays <= 1 s ahead
    EmitEvent emit = [&](std::string_view, const std::string&) {
      levels.fetch_add(1, std::memory_order_relaxed);
    };
    std::thread pipeline([&, rx = std::move(chunk_rx), tx = std::move(segment_tx)]() mutable {
      run_source_pipeline(emit, std::move(rx), std::move(tx), "Others", "system");
    });
    std::thread worker([&, rx = std::move(segment_rx)]() mutable {
      while (auto segment = rx.receive()) ++segments;
    });
    bench::SyntheticSource source;
    for (uint64_t i = 0; i < kChunks; ++i) {
      while (i / 10 > levels.load(std::memory_order_relaxed) + 10) std::this_thread::yield();
      (void)chunk_tx.send(AudioChunk{source.next(kChunkFrames), 48000, 2});
      if (i == kFiveMinutes) at_five = peak_rss_mb();
    }
    chunk_tx.release();
    pipeline.join();
    worker.join();
    at_hour = peak_rss_mb();
  }
  state.counters["peak_rss_mb_at_5min"] = at_five;
  state.counters["peak_rss_mb_at_60min"] = at_hour;
  state.counters["segments"] = double(segments);
}
BENCHMARK(BM_PipelineOneHour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace dravik

BENCHMARK_MAIN();
